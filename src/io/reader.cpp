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
                     Scanner& scanner) {
    store.recycle();
    store.lastIndex = -1;
    try {
        Parser parser(scanner, store, kindSets, messages);
        bool ok = parser.parse();
        store.finishReading();
        return ok ? ReadStatus::Read : ReadStatus::Failed;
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
        return n;
    }

  private:
    os::InputFile& file_;
};
} // namespace

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* data, std::size_t size) {
    Scanner scanner(data, size, store.pool(), &store.texts());
    return parseInto(store, kindSets, messages, scanner);
}

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* path) {
    os::InputFile file;
    if (!file.open(path)) {
        messages.showMessage("Invalid marker file!!");
        store.firstMarker = nullptr;
        return ReadStatus::NotOpened;
    }
    // The file is read in steps as the parser goes: what a load holds at
    // once is the step being read, not the file.
    FileSource source(file);
    Scanner scanner(source, file.sizeHint(), store.pool(), &store.texts());
    return parseInto(store, kindSets, messages, scanner);
}

} // namespace mkr
