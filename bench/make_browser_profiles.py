#!/usr/bin/env python3
"""Generates a HOME with one Chromium and one Firefox profile in their Linux places: history,
cookie and form databases of the given number of rows (schemas close enough to the browsers'
for both our recipes and BleachBit's cleaners), and cache folders of small files.

    make_browser_profiles.py HOME [--rows N] [--cache-files N]
"""
import argparse
import os
import random
import sqlite3


def database(path, schema, fill):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    connection = sqlite3.connect(path)
    connection.executescript(schema)
    fill(connection)
    connection.commit()
    connection.close()


def chromium(profile, rows):
    def history(c):
        c.execute("INSERT INTO meta VALUES('version', '58')")
        c.executemany("INSERT INTO urls(id, url, title) VALUES(?, ?, ?)",
                      ((i, f"https://site{i % 997}.example/page/{i}", f"Page {i}") for i in range(1, rows + 1)))
        c.executemany("INSERT INTO visits(url, visit_time) VALUES(?, ?)",
                      ((random.randint(1, rows), i) for i in range(rows)))
        c.executemany("INSERT INTO keyword_search_terms VALUES(?, ?, ?)", ((1, i, f"term {i}") for i in range(rows // 10)))
        c.executemany("INSERT INTO downloads(id, current_path, target_path) VALUES(?, ?, ?)",
                      ((i, f"/home/u/Downloads/f{i}", f"/home/u/Downloads/f{i}") for i in range(1, rows // 100 + 1)))
        c.executemany("INSERT INTO downloads_url_chains VALUES(?, 0, ?)", ((i, f"https://dl.example/{i}") for i in range(1, rows // 100 + 1)))
        c.executemany("INSERT INTO segments(name, url_id) VALUES(?, ?)", ((f"seg{i}", i) for i in range(1, rows // 10 + 1)))
        c.executemany("INSERT INTO segment_usage(segment_id, time_slot, visit_count) VALUES(?, ?, 1)",
                      ((i, i) for i in range(1, rows // 10 + 1)))
    database(os.path.join(profile, "History"), """
        CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
        CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, visit_count INTEGER DEFAULT 0 NOT NULL,
                          typed_count INTEGER DEFAULT 0 NOT NULL, last_visit_time INTEGER DEFAULT 0 NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);
        CREATE INDEX urls_url_index ON urls (url);
        CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER NOT NULL, visit_time INTEGER NOT NULL, from_visit INTEGER, transition INTEGER DEFAULT 0 NOT NULL);
        CREATE INDEX visits_url_index ON visits (url);
        CREATE TABLE visit_source(id INTEGER PRIMARY KEY, source INTEGER NOT NULL);
        CREATE TABLE keyword_search_terms(keyword_id INTEGER NOT NULL, url_id INTEGER NOT NULL, term LONGVARCHAR NOT NULL);
        CREATE TABLE downloads(id INTEGER PRIMARY KEY, current_path LONGVARCHAR NOT NULL, target_path LONGVARCHAR NOT NULL);
        CREATE TABLE downloads_url_chains(id INTEGER NOT NULL, chain_index INTEGER NOT NULL, url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index));
        CREATE TABLE downloads_slices(download_id INTEGER NOT NULL, offset INTEGER NOT NULL, received_bytes INTEGER NOT NULL);
        CREATE TABLE segments(id INTEGER PRIMARY KEY, name VARCHAR, url_id INTEGER NON NULL);
        CREATE TABLE segment_usage(id INTEGER PRIMARY KEY, segment_id INTEGER NOT NULL, time_slot INTEGER NOT NULL, visit_count INTEGER DEFAULT 0 NOT NULL);
        """, history)

    def cookies(c):
        c.executemany("INSERT INTO cookies(host_key, name, value, path) VALUES(?, ?, ?, '/')",
                      ((f".site{i % 997}.example", f"c{i}", "x" * 40) for i in range(rows)))
    database(os.path.join(profile, "Cookies"), """
        CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
        CREATE TABLE cookies(creation_utc INTEGER, host_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, path TEXT NOT NULL);
        """, cookies)

    def web_data(c):
        c.executemany("INSERT INTO autofill(name, value, value_lower) VALUES(?, ?, ?)",
                      ((f"field{i % 50}", f"Value {i}", f"value {i}") for i in range(rows)))
    database(os.path.join(profile, "Web Data"), """
        CREATE TABLE autofill(name VARCHAR, value VARCHAR, value_lower VARCHAR, date_created INTEGER DEFAULT 0, count INTEGER DEFAULT 1);
        CREATE TABLE autofill_profile_names(guid VARCHAR, first_name VARCHAR, middle_name VARCHAR, last_name VARCHAR, full_name VARCHAR);
        CREATE TABLE autofill_profile_emails(guid VARCHAR, email VARCHAR);
        CREATE TABLE autofill_profile_phones(guid VARCHAR, number VARCHAR);
        CREATE TABLE autofill_profiles(guid VARCHAR, company_name VARCHAR, street_address VARCHAR, dependent_locality VARCHAR,
                                       city VARCHAR, state VARCHAR, zipcode VARCHAR, country_code VARCHAR);
        CREATE TABLE server_addresses(id VARCHAR, company_name VARCHAR, street_address VARCHAR, address_1 VARCHAR, address_2 VARCHAR,
                                      address_3 VARCHAR, address_4 VARCHAR, postal_code VARCHAR, country_code VARCHAR,
                                      language_code VARCHAR, recipient_name VARCHAR, phone_number VARCHAR);
        """, web_data)
    with open(os.path.join(profile, "Preferences"), "w") as f:
        f.write("{}")


def firefox(profile, rows):
    def places(c):
        c.execute("INSERT INTO moz_anno_attributes VALUES(1, 'downloads/destinationFileURI')")
        c.executemany("INSERT INTO moz_origins(id, prefix, host, frecency) VALUES(?, 'https://', ?, 1)",
                      ((i, f"site{i}.example") for i in range(1, 998)))
        c.executemany("INSERT INTO moz_places(id, url, title, rev_host, visit_count, last_visit_date, frecency, origin_id) VALUES(?, ?, ?, ?, 1, 1, 1, ?)",
                      ((i, f"https://site{i % 997 + 1}.example/page/{i}", f"Page {i}", f"elpmaxe.{i % 997 + 1}etis.", i % 997 + 1)
                       for i in range(1, rows + 1)))
        c.executemany("INSERT INTO moz_historyvisits(place_id, visit_date, visit_type) VALUES(?, ?, 1)",
                      ((random.randint(1, rows), i) for i in range(rows)))
        c.executemany("INSERT INTO moz_bookmarks(type, fk, parent, title) VALUES(1, ?, 1, 'bookmark')", ((i,) for i in range(1, rows, 1000)))
        c.executemany("INSERT INTO moz_annos(place_id, anno_attribute_id, content) VALUES(?, 1, ?)",
                      ((i, f"file:///home/u/Downloads/f{i}") for i in range(1, rows // 100 + 1)))
        c.executemany("INSERT INTO moz_inputhistory VALUES(?, ?, 1)", ((i, f"in{i}") for i in range(1, rows // 100 + 1)))
    database(os.path.join(profile, "places.sqlite"), """
        PRAGMA journal_mode=WAL;
        CREATE TABLE moz_origins(id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL);
        CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0,
                                hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL,
                                last_visit_date INTEGER, guid TEXT, origin_id INTEGER REFERENCES moz_origins(id));
        CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER);
        CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
        CREATE TABLE moz_inputhistory(place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, PRIMARY KEY (place_id, input));
        CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER, title LONGVARCHAR);
        CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
        CREATE TABLE moz_anno_attributes(id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
        CREATE TABLE moz_annos(id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR);
        CREATE TABLE moz_meta(key TEXT PRIMARY KEY, value NOT NULL);
        """, places)

    def cookies(c):
        c.executemany("INSERT INTO moz_cookies(name, value, host, path) VALUES(?, ?, ?, '/')",
                      ((f"c{i}", "x" * 40, f".site{i % 997}.example") for i in range(rows)))
    database(os.path.join(profile, "cookies.sqlite"), """
        PRAGMA journal_mode=WAL;
        CREATE TABLE moz_cookies(id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT);
        """, cookies)

    def forms(c):
        c.executemany("INSERT INTO moz_formhistory(fieldname, value, timesUsed) VALUES(?, ?, 1)",
                      ((f"field{i % 50}", f"value {i}") for i in range(rows)))
    database(os.path.join(profile, "formhistory.sqlite"), """
        CREATE TABLE moz_formhistory(id INTEGER PRIMARY KEY, fieldname TEXT NOT NULL, value TEXT NOT NULL, timesUsed INTEGER);
        CREATE TABLE moz_sources(id INTEGER PRIMARY KEY, source TEXT NOT NULL);
        CREATE TABLE moz_history_to_sources(history_id INTEGER, source_id INTEGER, PRIMARY KEY (history_id, source_id));
        """, forms)
    with open(os.path.join(profile, "prefs.js"), "w") as f:
        f.write("// prefs\n")


def cache(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        sub = os.path.join(folder, f"{i % 64:02x}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"entry{i}"), "wb") as f:
            f.write(os.urandom(512 + (i % 16) * 512))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--cache-files", type=int, default=20000)
    args = parser.parse_args()
    random.seed(7)
    home = os.path.abspath(args.home)
    chromium(os.path.join(home, ".config/chromium/Default"), args.rows)
    cache(os.path.join(home, ".cache/chromium/Default/Cache/Cache_Data"), args.cache_files)
    firefox_profile = "bench0.default-release"
    os.makedirs(os.path.join(home, ".mozilla/firefox"), exist_ok=True)
    with open(os.path.join(home, ".mozilla/firefox/profiles.ini"), "w") as f:
        f.write(f"[Profile0]\nName=default-release\nIsRelative=1\nPath={firefox_profile}\nDefault=1\n")
    firefox(os.path.join(home, ".mozilla/firefox", firefox_profile), args.rows)
    cache(os.path.join(home, ".cache/mozilla/firefox", firefox_profile, "cache2/entries"), args.cache_files)


if __name__ == "__main__":
    main()
