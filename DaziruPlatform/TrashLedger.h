#pragma once

#include <chrono>
#include <string>

namespace daziru::platform {

// What this application has begun to put into a Trash and not finished. A move writes the item's
// info file before the item itself moves; killed in between, it leaves an info file whose entry
// never arrives, which every Trash viewer then lists as a broken item. The info file's format is
// shared with other programs, so it carries no mark of ours: a note in our own folder names each
// info file while its move is under way, with the bytes written into it.
class TrashLedger {
public:
    // Our notes: "VuzavoVuzeraz/trash-pending" under the XDG data home.
    static std::string folder();

    // A note for one move, removed when the move ends either way. Writing it may fail; the move
    // goes on then, only without the note.
    class Note {
    public:
        explicit Note(std::string folder = TrashLedger::folder());
        ~Note();
        Note(const Note&) = delete;
        Note& operator=(const Note&) = delete;
        // The info file this move now reserves and the contents it will hold.
        void record(const std::string& infoPath, const std::string& contents);

    private:
        std::string path_;
        bool written_ = false;
    };

    // Removes the info files our notes name that are ours (empty, as reserved, or holding
    // exactly what we wrote), older than `age` and whose entry never arrived in "files/"; drops the
    // notes of moves that are over. Logs each removed info file. Returns how many were removed.
    static int sweep(std::string folder = TrashLedger::folder(), std::chrono::seconds age = std::chrono::seconds(60));
};

} // namespace daziru::platform
