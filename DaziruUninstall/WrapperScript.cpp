/*
 * Works out which program a small shell script starts, by reading it and without running anything.
 * The Lexer cuts the text into words and operators, and parse() groups these into commands and
 * walks them in order, tracking variable values and the folder a cd leads to. A value that cannot
 * be known is forgotten rather than guessed, so the result may have the program as written but no
 * path. Constructs that leave open what would run, such as conditions, pipes or a second program,
 * end the parse with no result.
 */
#include "DaziruUninstall/WrapperScript.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <algorithm>
#include <map>
#include <vector>

namespace daziru::uninstall {

namespace {

// A part of a word: text as written, a variable to expand, or something only running the shell
// would tell (another expansion, a command's output).
struct Piece {
    // The kind decides what expanded() does: text is taken over, a variable is looked up, and an
    // unknown part counts only if scriptFolder() recognizes its source.
    enum class Kind { text, variable, unknown };
    Kind kind = Kind::text;
    std::string text;    // the text, the variable's name, or the source of the unknown part
    bool quoted = false; // text inside quotes (never an assignment's name)
};

struct Token {
    enum class Kind { word, separator, redirect };
    Kind kind = Kind::word;
    std::vector<Piece> pieces; // word
    std::string op;            // separator ("\n", ";", "&&", "||", "|", "&", "(", ")") or redirect
};

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Goes over the text once, with i_ at the next unread character. tokens() hands its list away at
// the end, so a lexer serves for one call.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Nothing when the text uses what no wrapper needs (a here-document) or is cut off.
    std::optional<std::vector<Token>> tokens() {
        // The order of the tests matters: a continued line must be seen before the plain
        // backslash, and "&>" before the separators, or its "&" would end the command. A "#"
        // starts a comment only outside a word, so "a#b" stays one word.
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] == '\n') {
                // The word is not finished here, so a word split over two lines comes out whole.
                i_ += 2; // a continued line
            } else if (c == ' ' || c == '\t' || c == '\r') {
                finishWord();
                ++i_;
            } else if (c == '#' && !inWord_) {
                while (i_ < text_.size() && text_[i_] != '\n') ++i_;
            } else if (c == '&' && i_ + 1 < text_.size() && text_[i_ + 1] == '>') {
                finishWord(); // "&>file": both outputs to a file
                i_ += 2;
                tokens_.push_back({Token::Kind::redirect, {}, "&>"});
            } else if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
                finishWord();
                std::string op(1, c);
                // Only "&&" and "||" are joined; ";;" gives two separators with an empty command
                // between them.
                if ((c == '&' || c == '|') && i_ + 1 < text_.size() && text_[i_ + 1] == c) op += c;
                i_ += op.size();
                tokens_.push_back({Token::Kind::separator, {}, op});
            } else if (c == '<' || c == '>') {
                // "2>": the digits before it name a descriptor, not a word.
                if (inWord_ && std::all_of(word_.begin(), word_.end(), [](const Piece& piece) {
                        return piece.kind == Piece::Kind::text && !piece.quoted &&
                               piece.text.find_first_not_of("0123456789") == std::string::npos;
                    })) {
                    // In "run 2>log" the pending word is the "2" and is dropped; in "run2>log" it
                    // is "run2" and stays a word of the command.
                    word_.clear();
                    inWord_ = false;
                }
                finishWord();
                std::string op(1, c);
                if (i_ + 1 < text_.size() && text_[i_ + 1] == '<' && c == '<') return std::nullopt; // here-document
                // Gathers forms such as ">>", ">&" and ">|" into one operator. "2>&1" thus becomes
                // the redirection ">&" and the word "1", which parse() skips as its target.
                while (i_ + op.size() < text_.size() && (text_[i_ + op.size()] == '>' || text_[i_ + op.size()] == '&' ||
                                                         text_[i_ + op.size()] == '|')) {
                    op += text_[i_ + op.size()];
                }
                i_ += op.size();
                tokens_.push_back({Token::Kind::redirect, {}, op});
            } else if (c == '\'') {
                inWord_ = true;
                // Nothing is special between single quotes, so the text runs to the next one;
                // without it the script is cut off.
                const auto end = text_.find('\'', i_ + 1);
                if (end == std::string_view::npos) return std::nullopt;
                addText(text_.substr(i_ + 1, end - i_ - 1), true);
                i_ = end + 1;
            } else if (c == '"') {
                inWord_ = true;
                if (!doubleQuoted()) return std::nullopt;
            } else if (c == '\\') {
                inWord_ = true;
                // The escaped character counts as quoted, so it starts a piece of its own and
                // literal() no longer sees a plain word. A backslash at the very end moves i_ one
                // past the size, which the loop's "<" still stops on.
                if (i_ + 1 < text_.size()) addText(text_.substr(i_ + 1, 1), true);
                i_ += 2;
            } else if (c == '$' || c == '`') {
                inWord_ = true;
                if (!expansion(false)) return std::nullopt;
            } else if (c == '~' && !inWord_ && (i_ + 1 == text_.size() || text_[i_ + 1] == '/' ||
                                                 text_[i_ + 1] == ' ' || text_[i_ + 1] == '\n')) {
                inWord_ = true;
                // Treated as "$HOME", so "~/bin/x" has no value when no home is known. "~name"
                // stays plain text.
                word_.push_back({Piece::Kind::variable, "HOME", false});
                ++i_;
            } else {
                inWord_ = true;
                addText(text_.substr(i_, 1), false);
                ++i_;
            }
        }
        finishWord();
        return std::move(tokens_);
    }

private:
    // Joins text of the same quoting into one piece. literal() and assignment() rely on this: a
    // plain word must be a single unquoted piece, though it arrives one character at a time.
    void addText(std::string_view text, bool quoted) {
        if (!word_.empty() && word_.back().kind == Piece::Kind::text && word_.back().quoted == quoted) {
            word_.back().text += text;
        } else {
            word_.push_back({Piece::Kind::text, std::string(text), quoted});
        }
    }

    void finishWord() {
        // Tests inWord_ and not whether word_ is empty: "" opens a word without pieces, which is
        // still an argument, an empty one.
        if (inWord_) tokens_.push_back({Token::Kind::word, std::move(word_), {}});
        // The pieces were moved out above; clearing puts the vector back into a known state for
        // the next word.
        word_.clear();
        inWord_ = false;
    }

    // From the opening quote to the closing one.
    bool doubleQuoted() {
        ++i_;
        while (i_ < text_.size() && text_[i_] != '"') {
            const char c = text_[i_];
            // Inside double quotes a backslash escapes only these characters; before others it
            // stays in the text, so "a\b" keeps its backslash. An escaped line break vanishes
            // altogether.
            if (c == '\\' && i_ + 1 < text_.size() && std::string_view("$`\"\\\n").find(text_[i_ + 1]) != std::string_view::npos) {
                if (text_[i_ + 1] != '\n') addText(text_.substr(i_ + 1, 1), true);
                i_ += 2;
            } else if (c == '$' || c == '`') {
                if (!expansion(true)) return false;
            } else {
                addText(text_.substr(i_, 1), true);
                ++i_;
            }
        }
        // The text ended before the closing quote, which makes tokens() give nothing.
        if (i_ >= text_.size()) return false;
        ++i_;
        return true;
    }

    // "$NAME", "${NAME}" and what the shell alone can tell: "$@", "${X:-y}", "$(...)", "`...`".
    bool expansion(bool quoted) {
        // Start keeps the position of the "$" or backquote, so an unknown piece holds its whole
        // source. scriptFolder() compares that source and shown() prints it. False is returned
        // only for an expansion that is not closed.
        const std::size_t start = i_;
        const auto unknown = [&](std::size_t end) {
            word_.push_back({Piece::Kind::unknown, std::string(text_.substr(start, end - start)), quoted});
            i_ = end;
            return true;
        };
        if (text_[i_] == '`') {
            const auto end = text_.find('`', i_ + 1);
            return end != std::string_view::npos && unknown(end + 1);
        }
        if (i_ + 1 >= text_.size()) {
            // A "$" with nothing behind it is an ordinary character.
            addText("$", quoted);
            ++i_;
            return true;
        }
        const char next = text_[i_ + 1];
        if (next == '(') {
            // To the matching parenthesis; quotes inside are not looked into further.
            int depth = 0;
            // Starts on the opening parenthesis, so depth is 1 after the first step. In $(dirname
            // "$(readlink -f "$0")") it rises to 2, and the piece ends where it is back at 0, with
            // the inner command included.
            for (std::size_t j = i_ + 1; j < text_.size(); ++j) {
                if (text_[j] == '(') ++depth;
                if (text_[j] == ')' && --depth == 0) return unknown(j + 1);
            }
            return false;
        }
        if (next == '{') {
            const auto end = text_.find('}', i_ + 2);
            if (end == std::string_view::npos) return false;
            const std::string_view name = text_.substr(i_ + 2, end - i_ - 2);
            if (!name.empty() && isNameStart(name.front()) && std::all_of(name.begin(), name.end(), isNameChar)) {
                word_.push_back({Piece::Kind::variable, std::string(name), quoted});
                i_ = end + 1;
                return true;
            }
            return unknown(end + 1);
        }
        if (isNameStart(next)) {
            std::size_t end = i_ + 1;
            while (end < text_.size() && isNameChar(text_[end])) ++end;
            word_.push_back({Piece::Kind::variable, std::string(text_.substr(i_ + 1, end - i_ - 1)), quoted});
            i_ = end;
            return true;
        }
        // These parameters are one character long: "$10" is "$1" followed by the text "0", as in
        // the shell.
        if (std::string_view("@*#?$!-0123456789").find(next) != std::string_view::npos) return unknown(i_ + 2);
        // Any other character after "$" leaves it as plain text, and that character is read on the
        // next round.
        addText("$", quoted);
        ++i_;
        return true;
    }

    // A view, so the text must outlive the lexer; the tokens hold copies and do not depend on it.
    std::string_view text_;
    std::size_t i_ = 0;
    std::vector<Token> tokens_;
    std::vector<Piece> word_;
    bool inWord_ = false;
};

using Variables = std::map<std::string, std::string>;

// The script's own folder, when the expansion is one of the usual ways of asking for it
// ("$(dirname "$0")", "$(dirname "$(readlink -f "$0")")", "${0%/*}", "$(cd "$(dirname "$0")" && pwd)").
std::optional<std::string> scriptFolder(const std::string& source, const std::string& self) {
    if (self.empty()) return std::nullopt;
    std::string key;
    for (const char c : source) {
        // Blanks and quotes are dropped so that differently spaced or quoted spellings compare
        // equal to the forms below.
        if (c != ' ' && c != '\t' && c != '"' && c != '\'') key += c;
    }
    for (const std::string_view script : {"${BASH_SOURCE[0]}", "${BASH_SOURCE}", "$BASH_SOURCE"}) {
        for (auto at = key.find(script); at != std::string::npos; at = key.find(script)) key.replace(at, script.size(), "$0");
    }
    // With these options gone too, $(cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P) comes
    // down to "$(cd$(dirname$0)&&pwd)", one of the forms below.
    for (const std::string_view ending : {"--", "-P"}) {
        for (auto at = key.find(ending); at != std::string::npos; at = key.find(ending)) key.erase(at, ending.size());
    }
    static constexpr std::string_view kAsRun[] = {"$(dirname$0)", "`dirname$0`", "${0%/*}", "$(cd$(dirname$0)&&pwd)",
                                                  "$(cd$(dirname$0);pwd)"};
    // These ask for the link's target, so they are answered from the resolved path. For a script
    // reached through a link, that can be another folder than the one the forms above give.
    static constexpr std::string_view kResolved[] = {"$(dirname$(readlink-f$0))", "$(dirname$(readlink-e$0))",
                                                     "$(dirname$(realpath$0))"};
    for (const auto form : kAsRun) {
        if (key == form) return platform::parentPath(self);
    }
    for (const auto form : kResolved) {
        if (key == form) return platform::parentPath(FileSystemHelpers::resolvingSymlinks(self));
    }
    return std::nullopt;
}

// The word's value, when every part of it is known.
std::optional<std::string> expanded(const std::vector<Piece>& pieces, const Variables& variables,
                                    const std::string& self) {
    // One part without a value leaves the whole word without one. An unset variable counts as not
    // known and not as empty, since the environment may set it. A word without pieces has a value:
    // the empty string.
    std::string value;
    for (const auto& piece : pieces) {
        if (piece.kind == Piece::Kind::unknown) {
            const auto folder = scriptFolder(piece.text, self);
            if (!folder) return std::nullopt;
            value += *folder;
            continue;
        }
        if (piece.kind == Piece::Kind::text) {
            value += piece.text;
            continue;
        }
        const auto found = variables.find(piece.text);
        if (found == variables.end()) return std::nullopt;
        value += found->second;
    }
    return value;
}

// The word as far as it can be read: known variables expanded, the rest as written.
std::string shown(const std::vector<Piece>& pieces, const Variables& variables) {
    std::string value;
    for (const auto& piece : pieces) {
        if (piece.kind == Piece::Kind::variable) {
            const auto found = variables.find(piece.text);
            // An unknown variable is printed without braces: "${APP}/run" shows as "$APP/run".
            value += found == variables.end() ? "$" + piece.text : found->second;
        } else {
            value += piece.text;
        }
    }
    return value;
}

// "NAME=" at the start of an unquoted word: the name and the pieces of the value.
std::optional<std::pair<std::string, std::vector<Piece>>> assignment(const std::vector<Piece>& pieces) {
    // The name must be written in plain text, so "A=b" inside quotes is a word and no assignment.
    if (pieces.empty() || pieces.front().kind != Piece::Kind::text || pieces.front().quoted) return std::nullopt;
    const std::string& first = pieces.front().text;
    const auto equals = first.find('=');
    if (equals == std::string::npos || equals == 0 || !isNameStart(first.front()) ||
        !std::all_of(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(equals), isNameChar)) {
        return std::nullopt;
    }
    // For A=/opt/$X the first piece is "A=/opt/": the value gets "/opt/" put in front of the
    // variable piece. For A="b" nothing follows the "=", so the value is just the quoted piece.
    std::vector<Piece> value(pieces.begin() + 1, pieces.end());
    if (equals + 1 < first.size()) value.insert(value.begin(), {Piece::Kind::text, first.substr(equals + 1), false});
    return std::pair{first.substr(0, equals), std::move(value)};
}

// The literal text of a word that has nothing to expand.
std::string literal(const std::vector<Piece>& pieces) {
    // Quoted, mixed or expanded words give an empty string, which equals none of the names parse()
    // compares with; such a word can then only be taken as the program or an argument.
    if (pieces.size() != 1 || pieces.front().kind != Piece::Kind::text || pieces.front().quoted) return {};
    return pieces.front().text;
}

bool isShell(std::string_view name) {
    for (const std::string_view shell : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"}) {
        if (name == shell) return true;
    }
    return false;
}

// A "#!" line naming a shell, directly or through env.
bool startsWithShellLine(std::string_view text) {
    // Only the last part of the path counts, so "#!/usr/local/bin/bash -e" passes. After env the
    // very next word must be the shell: "env -S bash" is turned down.
    if (!text.starts_with("#!")) return false;
    std::string_view line = text.substr(2, text.find('\n') == std::string_view::npos ? std::string_view::npos
                                                                                     : text.find('\n') - 2);
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const auto end = line.find_first_of(" \t\r");
        words.push_back(line.substr(0, end));
        line = end == std::string_view::npos ? std::string_view() : line.substr(end);
    }
    const auto base = [](std::string_view word) {
        const auto slash = word.rfind('/');
        return slash == std::string_view::npos ? word : word.substr(slash + 1);
    };
    if (words.empty()) return false;
    if (base(words[0]) == "env" && words.size() >= 2) return isShell(base(words[1]));
    return isShell(base(words[0]));
}

// Words that make what runs depend on a test, a loop or text built at run time. One of them at the
// start of a command ends the parse without a result.
bool isKeyword(std::string_view word) {
    for (const std::string_view keyword : {"if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done",
                                           "case", "esac", "select", "function", "{", "}", "[", "[[", "test", "!",
                                           "eval", "trap"}) {
        if (word == keyword) return true;
    }
    return false;
}

} // namespace

std::optional<WrapperScript> WrapperScript::parse(std::string_view text, const std::string& home,
                                                 const std::string& self) {
    // The size is checked first, so an overlong text is never split into tokens.
    if (text.size() > maximumSize || !startsWithShellLine(text)) return std::nullopt;
    auto tokens = Lexer(text.substr(text.find('\n') == std::string_view::npos ? text.size() : text.find('\n'))).tokens();
    if (!tokens) return std::nullopt;

    // The commands, each with the separator that ends it; redirections left out.
    struct Command {
        std::vector<std::vector<Piece>> words;
        std::string end;
    };
    // Begins with one empty command, so back() is valid from the first token. Each separator
    // closes the current command and opens the next, which leaves empty commands at blank lines;
    // the walk below passes over them.
    std::vector<Command> commands(1);
    for (std::size_t i = 0; i < tokens->size(); ++i) {
        auto& token = (*tokens)[i];
        if (token.kind == Token::Kind::redirect) {
            // Its target ("file", "&1"'s "1") is no word of the command.
            if (i + 1 < tokens->size() && (*tokens)[i + 1].kind == Token::Kind::word) ++i;
            continue;
        }
        if (token.kind == Token::Kind::word) {
            commands.back().words.push_back(std::move(token.pieces));
            continue;
        }
        commands.back().end = token.op;
        commands.emplace_back();
    }

    const std::string homeFolder = home.empty() ? std::string() : FileSystemHelpers::standardized(home);
    // Without a home, what is spelled from it is unknown.
    const Variables start = homeFolder.empty() ? Variables{} : Variables{{"HOME", homeFolder}};
    // The untouched start is kept as the state to fall back to once another file has been sourced.
    Variables variables = start;
    std::optional<std::string> folder; // where a cd went, when it is known
    bool folderKnown = false;
    std::optional<WrapperScript> found;
    std::string before; // the separator before the command
    // The separator is carried over in the loop's own step, so it is also updated when the body
    // continues early. It must be read before c moves on.
    for (std::size_t c = 0; c < commands.size(); before = commands[c].end, ++c) {
        auto words = commands[c].words;
        const std::string& end = commands[c].end;
        // In a pipe or a subshell there is no single program the script stands for. A function
        // definition such as "f() {" ends here too, through its "(".
        if (end == "|" || end == "(" || end == ")") return std::nullopt;
        // A program sent to the background is started and let go: only as the script's last word.
        if (end == "&" && std::any_of(commands.begin() + std::ptrdiff_t(c) + 1, commands.end(),
                                      [](const Command& next) { return !next.words.empty(); })) {
            return std::nullopt;
        }
        if (words.empty()) continue;
        const std::string name = literal(words.front());
        if (before == "||") {
            // "cd x || exit 1": the way out when something fails.
            if (name == "exit" || name == "return") continue;
            // With another fallback, as in "a || b", it stays open which of the two runs.
            return std::nullopt;
        }
        if (isKeyword(name) || (name.size() > 2 && name.ends_with("()"))) return std::nullopt;
        // Nothing behind this point runs, so what was found so far is the answer.
        if (name == "exit" || name == "return") break;
        if (name == "set" || name == "shopt" || name == "umask" || name == ":" || name == "true") continue;
        if (name == "unset") {
            for (std::size_t w = 1; w < words.size(); ++w) variables.erase(literal(words[w]));
            continue;
        }
        if (name == "." || name == "source") {
            // What the other file sets is not known here.
            variables = start;
            continue;
        }
        const bool declares = name == "export" || name == "readonly" || name == "local" || name == "declare";
        // The loop leaves w at the first word that is no assignment, the program. In "LANG=C exec
        // /opt/a/run" that is index 1. After export and its like w reaches the end, as such a
        // command starts nothing.
        std::size_t w = declares ? 1 : 0;
        std::vector<std::pair<std::string, std::vector<Piece>>> assignments;
        for (; w < words.size(); ++w) {
            auto assigned = assignment(words[w]);
            if (!assigned) {
                if (declares) continue; // a name exported as it is, or an option
                break;
            }
            assignments.push_back(std::move(*assigned));
        }
        if (w >= words.size()) {
            // Done in order, so a later value can use an earlier one: "A=/opt B=$A/x" sets B to
            // "/opt/x". Assignments in front of a program do not get here, as they hold for that
            // program alone.
            for (auto& [variable, value] : assignments) {
                if (auto known = expanded(value, variables, self)) {
                    variables[variable] = *known;
                } else {
                    // An older value must go, or later words would be expanded with one the script
                    // has replaced.
                    variables.erase(variable);
                }
            }
            continue;
        }
        const auto changeFolder = [&](const std::vector<Piece>& target) {
            const auto to = expanded(target, variables, self);
            // A relative target needs a known folder to start from. Otherwise the folder is
            // forgotten, because going on with the old one would give a wrong path.
            if (!to || to->empty() || (to->front() != '/' && !folderKnown)) {
                folder.reset();
                folderKnown = false;
                return;
            }
            folder = FileSystemHelpers::standardized(to->front() == '/' ? *to : *folder + "/" + *to);
            folderKnown = true;
        };
        if (name == "cd" || name == "pushd") {
            std::size_t arg = 1;
            while (arg < words.size() && literal(words[arg]).starts_with("-")) ++arg;
            if (arg < words.size()) {
                changeFolder(words[arg]);
            } else {
                // A cd without a target goes to the home folder, which is known only when a home
                // was given.
                folder = homeFolder;
                folderKnown = !homeFolder.empty();
            }
            continue;
        }
        // The command that starts the program: the one a wrapper has.
        if (found) return std::nullopt;
        // Set by exec, which ends the walk after this command, so what is written below it cannot
        // count as a second program.
        bool replaces = false;
        if (literal(words[w]) == "exec") {
            replaces = true;
            for (++w; w < words.size() && literal(words[w]).starts_with("-"); ++w) {
                if (literal(words[w]) == "-a") ++w; // the name it is started as
            }
        }
        if (w < words.size() && platform::lastPathComponent(literal(words[w])) == "env") {
            for (++w; w < words.size(); ++w) {
                const std::string option = literal(words[w]);
                // The name to unset is the next word and must be stepped over, or it would be
                // taken for the program.
                if (option == "-u" || option == "--unset") {
                    ++w;
                } else if (option == "-C" || option == "--chdir") {
                    if (++w < words.size()) changeFolder(words[w]);
                } else if (option.starts_with("--chdir=")) {
                    // "--chdir=" is 8 characters long, so "--chdir=/opt/a" leaves "/opt/a".
                    changeFolder({{Piece::Kind::text, option.substr(8), false}});
                } else if (option == "-S" || option.starts_with("--split-string")) {
                    // This option packs a whole command line into one word, which is not taken
                    // apart here.
                    return std::nullopt;
                } else if (!option.starts_with("-") && !assignment(words[w])) {
                    break;
                }
            }
        }
        // nohup and setsid start what follows them.
        while (w < words.size() && (literal(words[w]) == "nohup" || literal(words[w]) == "setsid")) {
            for (++w; w < words.size() && literal(words[w]).starts_with("-"); ++w) {
            }
        }
        // An option that takes the next word can push w beyond the end, hence ">=". A bare "exec"
        // with only redirections also ends here without a result.
        if (w >= words.size()) return std::nullopt;
        WrapperScript wrapper;
        wrapper.followable = end != "&";
        if (isInterpreterWord(shown(words[w], variables))) {
            // Source an interpreter runs: the file it is given ("java -jar x.jar", "python3 x.py")
            // is what the script starts, and no program of its own to follow.
            const bool java = platform::lastPathComponent(shown(words[w], variables)) == "java";
            std::size_t source = w + 1;
            // Skips the interpreter's options. In "java -Xmx1g -jar app.jar" it stops at "-jar",
            // which the step below passes, so source ends on "app.jar". For other interpreters
            // "-jar" is an option like the rest.
            while (source < words.size() && literal(words[source]).starts_with("-") && !(java && literal(words[source]) == "-jar")) {
                if (literal(words[source]) == "-m" || literal(words[source]) == "-c" || literal(words[source]) == "-e") {
                    return std::nullopt; // a module or a line of source: no file
                }
                ++source;
            }
            if (java && source < words.size() && literal(words[source]) == "-jar") ++source;
            // An interpreter without a file names nothing the script starts.
            if (source >= words.size()) return std::nullopt;
            w = source;
            wrapper.followable = false;
        }
        const auto& program = words[w];
        wrapper.written = shown(program, variables);
        if (const auto known = expanded(program, variables, self); known && !known->empty()) {
            // The path is set only where it is certain: an absolute value, or one with a slash
            // below a known folder. A bare name such as "firefox" would be looked up in PATH, so
            // only the written form is kept.
            if (known->front() == '/') {
                wrapper.path = FileSystemHelpers::standardized(*known);
            } else if (known->find('/') != std::string::npos && folderKnown) {
                wrapper.path = FileSystemHelpers::standardized(*folder + "/" + *known);
            }
        }
        // Kept and not returned at once: the commands that follow are still checked, and a second
        // program or an unreadable construct among them takes the result back.
        found = std::move(wrapper);
        if (replaces) break; // nothing after exec runs
    }
    return found;
}

std::optional<WrapperScript> WrapperScript::read(const std::string& path, const std::string& home) {
    // The size limit is handed to the reader as well. The path then serves as the script's own
    // name, from which "$(dirname "$0")" and its variants are answered.
    const auto text = platform::readOutsideFile(path, maximumSize);
    if (!text) return std::nullopt;
    return parse(*text, home, path);
}

} // namespace daziru::uninstall
