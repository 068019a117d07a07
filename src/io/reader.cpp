#include "io/reader.h"

#include "io/parser.h"
#include "io/scanner.h"
#include "os/input_file.h"
#include "os/worker.h"
#include "store/bytes.h"
#include "store/pages.h"

#include <algorithm>
#include <cstring>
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

ReadMode g_mode;

// Files this large and more are read with the second thread (for smaller ones
// starting it and handing chunks over costs more than it saves).
constexpr std::uint64_t kTwoThreadsMinimum = 16u << 20;

ReadStatus parseInto(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                     Scanner& scanner, ReadReport* report, std::uint64_t sizeHint,
                     os::Worker* worker = nullptr) {
    store.recycle();
    store.lastIndex = -1;
    try {
        store.expectFile(sizeHint, worker);
        Parser parser(scanner, store, kindSets, messages);
        bool ok = parser.parse();
        // Nothing of the worker outlives the parse: the pages it was still
        // to prepare are left as they are.
        if (worker) worker->stop();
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
        if (worker) worker->stop();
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
        // Fewer bytes than asked for: the end of the file.
        if (n < 0 || static_cast<std::size_t>(n) < size) file_.close();
        if (n > 0) bytes += static_cast<std::uint64_t>(n);
        return n;
    }
    std::uint64_t bytes = 0;

  private:
    os::InputFile& file_;
};

// Reads the file on the worker, a few chunks ahead of the scanner, into
// buffers that it lends to the scanner (or copies from, when the scanner
// reads a long string into its own buffer). The chunks are read in the order
// in which they are given back, which is the order of the ring, so the
// scanner sees the file's bytes in order, as one read after another would
// give them; a failed read or the end of the file stays at its place.
class ReadAheadSource : public ScanSource {
  public:
    ReadAheadSource(ScanSource& file, os::Worker& worker, std::size_t step)
        : file_(file), worker_(worker), step_(step), bytes_(pageBlockSize(kHeadroom + step)) {}
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;
    ~ReadAheadSource() {
        // The reads in flight write into the chunks: they end first.
        worker_.waitFor(lastTicket_);
        for (Slot& s : slots_)
            freePages(s.memory, bytes_);
    }

    // Takes the chunks' memory (std::bad_alloc passes on) and starts reading.
    void start() {
        for (Slot& s : slots_)
            s.memory = static_cast<char*>(allocatePages(bytes_));
        for (std::size_t i = 0; i < kChunks; ++i)
            post(i);
    }

    bool lends() const override { return true; }

    Chunk borrow() override {
        Slot& s = slots_[next_];
        worker_.waitFor(s.ticket);
        if (s.size <= 0) return Chunk{nullptr, s.size};
        Chunk c{s.memory + kHeadroom + s.used, s.size - s.used};
        lineFeeds_ +=
            s.used == 0 ? s.lineFeeds : countLineFeeds(c.data, static_cast<std::size_t>(c.size));
        next_ = (next_ + 1) % kChunks;
        return c;
    }

    void giveBack(char* data) override {
        for (std::size_t i = 0; i < kChunks; ++i)
            if (data >= slots_[i].memory && data < slots_[i].memory + bytes_) post(i);
    }

    std::int64_t lineFeedsHandedOver() const override { return lineFeeds_; }

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        Slot& s = slots_[next_];
        worker_.waitFor(s.ticket);
        if (s.size <= 0) return s.size;
        const std::size_t n = std::min(size, static_cast<std::size_t>(s.size - s.used));
        std::memcpy(buffer, s.memory + kHeadroom + s.used, n);
        lineFeeds_ += countLineFeeds(buffer, n);
        s.used += static_cast<std::ptrdiff_t>(n);
        if (s.used == s.size) {
            post(next_);
            next_ = (next_ + 1) % kChunks;
        }
        return static_cast<std::ptrdiff_t>(n);
    }

  private:
    static constexpr std::size_t kChunks = 4;
    struct Slot {
        char* memory = nullptr;
        std::ptrdiff_t size = 0;    // what the last read gave (set on the worker)
        std::ptrdiff_t used = 0;    // of it, taken by read()
        std::int64_t lineFeeds = 0; // in what the last read gave (set on the worker)
        std::uint64_t ticket = 0;
    };
    ScanSource& file_;
    os::Worker& worker_;
    const std::size_t step_;
    const std::size_t bytes_;
    Slot slots_[kChunks];
    std::size_t next_ = 0; // the slot that holds the next bytes of the input
    std::uint64_t lastTicket_ = 0;
    std::int64_t lineFeeds_ = 0; // in what was handed over

    void post(std::size_t i) {
        slots_[i].used = 0;
        slots_[i].ticket = lastTicket_ = worker_.post(&readChunk, this, i);
    }
    static void readChunk(void* context, std::size_t i) {
        auto* self = static_cast<ReadAheadSource*>(context);
        Slot& s = self->slots_[i];
        s.size = self->file_.read(s.memory + kHeadroom, self->step_);
        s.lineFeeds =
            s.size > 0 ? countLineFeeds(s.memory + kHeadroom, static_cast<std::size_t>(s.size)) : 0;
    }
};
} // namespace

void setReadMode(const ReadMode& mode) {
    g_mode = mode;
}

ReadStatus readMarkers(MarkerStore& store, ObjectKindSets& kindSets, MessageSink& messages,
                       const char* data, std::size_t size, ReadReport* report) {
    Scanner scanner(data, size, store.pool(), &store.texts());
    if (report) report->bytes = size;
    return parseInto(store, kindSets, messages, scanner, report, size);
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
    const std::uint64_t sizeHint = file.sizeHint();
    const std::size_t step = g_mode.step ? g_mode.step : Scanner::kReadStep;
    const bool two = g_mode.threads == ReadMode::Threads::Two ||
                     (g_mode.threads == ReadMode::Threads::Auto && sizeHint >= kTwoThreadsMinimum);
    os::Worker worker;
    ReadAheadSource ahead(source, worker, step);
    if (two && worker.start()) ahead.start();
    ScanSource& input = worker.running() ? static_cast<ScanSource&>(ahead) : source;
    Scanner scanner(input, sizeHint, store.pool(), &store.texts(), step);
    ReadStatus status = parseInto(store, kindSets, messages, scanner, report, sizeHint,
                                  worker.running() ? &worker : nullptr);
    if (report) report->bytes = source.bytes;
    return status;
}

} // namespace mkr
