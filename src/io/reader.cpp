#include "io/reader.h"

#include "io/parser.h"
#include "io/scanner.h"
#include "os/input_file.h"

#include <new>

namespace mkr {

namespace {
// Releases the records of a read that ran out of memory part-way; the kind
// set stays selected, as after a file that yields no markers.
void forgetRecords(MarkerStore& store) noexcept {
    int kindSet = store.kindSetIndex;
    store.release();
    store.kindSetIndex = kindSet;
    store.lastIndex = -1;
}

ReadStatus parseInto(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                     Scanner& scanner, ReadReport* report) {
    store.recycle();
    store.lastIndex = -1;
    try {
        Parser parser(scanner, store, kindSets, messages);
        bool ok = parser.parse();
        store.finishReading();
        ReadStatus status = ok ? ReadStatus::Read : ReadStatus::Failed;
        if (report) {
            report->status = status;
            report->markersSeen = parser.markersSeen();
            report->errorLine = parser.errorLine();
            report->errorWhat = parser.errorWhat() ? parser.errorWhat() : "";
            report->readFailed = scanner.error == ScanError::ReadFailed;
        }
        return status;
    } catch (const std::bad_alloc&) {
        forgetRecords(store);
        throw;
    }
}

// The marker file as the scanner's input. The file is closed as soon as its
// end has been read: a small file before the parser has its first token, so
// that the host's callbacks, which the parser's diagnostics reach, may already
// replace it.
class FileSource : public ScanSource {
  public:
    explicit FileSource(os::InputFile& file) : file_(file) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        std::ptrdiff_t n = file_.read(buffer, size);
        if (n <= 0) file_.close();
        if (n > 0) bytes += static_cast<std::uint64_t>(n);
        return n;
    }
    std::uint64_t bytes = 0;

  private:
    os::InputFile& file_;
};
} // namespace

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* data, std::size_t size, ReadReport* report) {
    Scanner scanner(data, size, store.pool(), &store.texts());
    if (report) report->bytes = size;
    return parseInto(store, kindSets, messages, scanner, report);
}

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* path, ReadReport* report) {
    os::InputFile file;
    if (!file.open(path)) {
        if (report) {
            report->status = ReadStatus::NotOpened;
            report->openFailure = file.failure();
            report->systemText = file.failureText();
        }
        messages.showMessage("Invalid marker file!!");
        store.firstMarker = nullptr;
        return ReadStatus::NotOpened;
    }
    // The file is read in steps as the parser goes: what a load holds at
    // once is the step being read, not the file.
    FileSource source(file);
    Scanner scanner(source, file.sizeHint(), store.pool(), &store.texts());
    ReadStatus status = parseInto(store, kindSets, messages, scanner, report);
    if (report) report->bytes = source.bytes;
    return status;
}

} // namespace mkr
