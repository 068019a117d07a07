#include "tools/mkrtool/marker_file.h"

#include "io/parser.h"
#include "io/scanner.h"
#include "session/load.h"
#include "store/arena.h"
#include "store/string_pool.h"
#include "tools/mkrtool/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace mkrtool {

namespace {
constexpr std::string_view kNoMemory = "Not enough memory to read the marker file.";
constexpr std::string_view kNotOpened = "Invalid marker file!!";
constexpr std::string_view kNoMarkers = "No markers to view in marker file.";
constexpr std::string_view kTerminated = "Parsing terminated at line";
constexpr std::string_view kLineSuffix = " : Error at line ";
} // namespace

MarkerFile::MarkerFile(std::string path, DiagnosticHandler onDiagnostic)
    : path_(std::move(path)), session_(sink_) {
    sink_.handler = std::move(onDiagnostic);
}

MarkerFile::~MarkerFile() = default;

void MarkerFile::Sink::emit(int line, std::string text) {
    if (muted) return;
    ++count;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (handler) handler(Diagnostic{line, std::move(text)});
}

// The reader's line messages ("syntax error : Error at line 5") carry their
// line. "No markers to view" is the window's word for an empty file, which the
// summaries tell; it is no diagnostic.
int MarkerFile::Sink::showMessage(const char* text) {
    std::string_view t(text);
    if (t == kNoMarkers) return 1;
    if (t == kNoMemory || t == kNotOpened || t.substr(0, kTerminated.size()) == kTerminated)
        failed = true;
    std::string_view::size_type at = t.rfind(kLineSuffix);
    if (at != std::string_view::npos) {
        int line = std::atoi(std::string(t.substr(at + kLineSuffix.size())).c_str());
        emit(line, std::string(t.substr(0, at)));
    } else {
        emit(0, std::string(t));
    }
    return 1;
}

// A diagnostic of the parser. While loadWithLines reads, the scanner has just
// read the token that it is about, so its line is the line of that field,
// group or marker. The message box's wording is used where it differs from
// the host callback's (the latter has a doubled space in one message).
void MarkerFile::Sink::report(const char* callbackText, const char* boxText) {
    emit(scanner ? scanner->line() : 0, boxText ? boxText : callbackText);
}

void MarkerFile::checkReadable() {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0)
        throw ToolError{path_ + ": cannot read: " + std::strerror(errno)};
    if (S_ISDIR(st.st_mode)) throw ToolError{path_ + ": cannot read: Is a directory"};
    if (!S_ISREG(st.st_mode)) throw ToolError{path_ + ": cannot read: not a regular file"};
    if (access(path_.c_str(), R_OK) != 0)
        throw ToolError{path_ + ": cannot read: " + std::strerror(errno)};
    if (st.st_size == 0) throw ToolError{path_ + ": cannot read: the file is empty"};
    size_ = static_cast<std::uint64_t>(st.st_size);
}

bool MarkerFile::load() {
    checkReadable();
    sink_.failed = false;
    mkr::loadMarkerFile(session_, path_.c_str());
    return !sink_.failed;
}

void MarkerFile::readWhole() {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError{path_ + ": cannot read: " + std::strerror(errno)};
    bytes_.clear();
    bytes_.reserve(size_);
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            close(fd);
            throw ToolError{path_ + ": cannot read: " + std::strerror(e)};
        }
        if (n == 0) break;
        bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (bytes_.empty()) throw ToolError{path_ + ": cannot read: the file is empty"};
}

bool MarkerFile::loadWithLines() {
    checkReadable();
    readWhole();
    // loadMarkerFile's steps, with those of the reader's parse inlined so
    // that the sink can ask the scanner for the line of each diagnostic.
    mkr::Session& s = session_;
    s.view.viewArray.reset();
    s.view.lastViewIndex = -1;
    s.store.lastIndex = -1;
    s.rules.clear();
    for (int set = 0; set < mkr::ObjectKindSets::kSetCount; ++set)
        s.kindSets.clearUseCounts(set);
    s.markerFileName = path_;
    bool ok = false;
    try {
        s.store.recycle();
        s.store.lastIndex = -1;
        {
            mkr::Scanner scanner(bytes_.data(), bytes_.size(), s.store.pool(), &s.store.texts());
            mkr::Parser parser(scanner, s.store, s.kindSets, sink_);
            sink_.scanner = &scanner;
            ok = parser.parse();
            sink_.scanner = nullptr;
        }
        s.store.finishReading();
        s.rules.collect(s.store.firstMarker);
        if (s.store.kindSetIndex != -1) mkr::ApplyFilter(s, nullptr);
    } catch (const std::bad_alloc&) {
        sink_.scanner = nullptr;
        int kindSet = s.store.kindSetIndex;
        s.store.release();
        s.store.kindSetIndex = kindSet;
        s.store.lastIndex = -1;
        s.rules.clear();
        s.view.viewArray.reset();
        s.view.lastViewIndex = -1;
        sink_.emit(0, std::string(kNoMemory));
        return false;
    }
    return ok;
}

// The parser's string modes are the scanner's only state that depends on
// the grammar: a long message and a canonical name are read raw. Every "("
// that opens a list three levels deep, inside "(markers", opens a marker.
std::int64_t MarkerFile::countMarkers() {
    if (bytes_.empty()) return 0;
    mkr::Arena arena;
    mkr::StringPool pool(arena);
    mkr::Scanner scanner(bytes_.data(), bytes_.size(), pool, &arena);
    scanner.storage = mkr::StringStore::Transient;
    std::int64_t count = 0;
    int depth = 0;
    bool inMarkers = false;
    for (;;) {
        switch (scanner.next()) {
        case mkr::kTokenEnd:
        case mkr::kTokenError:
            return count;
        case mkr::kTokenOpen:
            if (++depth == 3 && inMarkers) ++count;
            break;
        case mkr::kTokenClose:
            if (--depth < 2) inMarkers = false;
            break;
        case mkr::kTokenMarkers:
            inMarkers = depth == 2;
            break;
        case mkr::kTokenLongMsg:
            scanner.mode = mkr::StringMode::LongMessage;
            break;
        case mkr::kTokenCanonicalName:
            scanner.mode = mkr::StringMode::CanonicalName;
            break;
        case mkr::kTokenString:
            scanner.mode = mkr::StringMode::Normal;
            break;
        default:
            break;
        }
    }
}

} // namespace mkrtool
