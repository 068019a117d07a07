#include "io/writer.h"

#include "io/tables.h"
#include "os/file_write.h"
#include "os/worker.h"
#include "store/bytes.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mkr {

namespace {

// Appends to a buffer and hands full chunks to the file. From the first full
// chunk on, a second thread writes each chunk while the next one is made
// (the system's copying of a large file into its cache takes about as long
// as making it); it ends before the output is flushed, so nothing of it
// outlives the save.
class Output {
  public:
    explicit Output(os::AtomicFile& file) : file_(file) { buffer_.reserve(kChunk + 4096); }
    ~Output() { worker_.stop(); }
    void put(std::string_view s) {
        buffer_.append(s);
        if (buffer_.size() >= kChunk) handOver();
    }
    void put(std::int32_t n) {
        char digits[16];
        auto r = std::to_chars(digits, digits + sizeof digits, n);
        buffer_.append(digits, r.ptr);
    }
    // A string read in normal mode: a backslash before every double quote.
    void putEscaped(const char* s) {
        for (const char* q; (q = std::strchr(s, '"')); s = q + 1) {
            buffer_.append(s, q);
            buffer_.append("\\\"");
        }
        put(s);
    }
    // Writes everything and waits for it; false when a write failed.
    bool flush() {
        worker_.waitFor(ticket_);
        worker_.stop();
        if (!buffer_.empty() && !file_.write(buffer_.data(), buffer_.size())) failed_ = true;
        buffer_.clear();
        return !failed_;
    }

  private:
    static constexpr std::size_t kChunk = 1 << 20;
    os::AtomicFile& file_;
    std::string buffer_;
    std::string writing_; // the chunk that the worker writes
    os::Worker worker_;
    std::uint64_t ticket_ = 0;
    bool started_ = false;
    bool failed_ = false; // set on the worker; read after waiting for it

    void handOver() {
        if (!started_) {
            started_ = true;
            writing_.reserve(kChunk + 4096);
            try {
                worker_.start();
            } catch (...) {
                // No thread: post writes at once.
            }
        }
        worker_.waitFor(ticket_);
        std::swap(buffer_, writing_);
        ticket_ = worker_.post(&writeChunk, this, 0);
    }
    static void writeChunk(void* context, std::size_t) {
        auto* self = static_cast<Output*>(context);
        if (!self->failed_ && !self->file_.write(self->writing_.data(), self->writing_.size()))
            self->failed_ = true;
        self->writing_.clear();
    }
};

// A text read in normal mode reads back as written after escaping its quotes,
// unless a backslash stands right before a quote or at its end: the reader
// takes such a backslash as an escape.
bool normalStringCarries(const char* s) {
    for (const char* b = std::strchr(s, '\\'); b; b = std::strchr(b + 1, '\\'))
        if (b[1] == '"' || b[1] == '\0') return false;
    return true;
}

// The reader takes a canonical name up to the last quote before the next
// "parent_canonical_name", and a long message up to the last quote before
// the next "(location" or "(tool": those texts must not hold their sentinels.
bool canonicalNameCarries(const char* s) {
    return !std::strstr(s, "parent_canonical_name");
}
bool longMessageCarries(const char* s) {
    return !std::strstr(s, "(location") && !std::strstr(s, "(tool");
}

// What of the marker cannot be written so that it reads back as it is; nullptr
// when everything can.
const char* unwritablePart(const Marker& m) {
    if (!normalStringCarries(m.shortMessage)) return "short message";
    if (m.longMessage && !longMessageCarries(m.longMessage)) return "long message";
    for (std::int32_t i = 0; i < m.locationCount; ++i) {
        const MarkerLocation& loc = m.locations[i];
        if (!normalStringCarries(loc.kindText)) return "location kind";
        if (loc.isDesignObject) {
            if (!canonicalNameCarries(loc.canonicalName)) return "canonical name";
            if (!normalStringCarries(loc.parentCanonicalName)) return "parent canonical name";
            if (!normalStringCarries(loc.drawingName)) return "drawing name";
        } else if (!normalStringCarries(loc.sourceFile->name)) {
            return "file name";
        }
    }
    return nullptr;
}

// The reader drops "#" with the digits after it from canonical names (for
// every tool but "CellOmbrel") and keeps the byte after them as it is: so a
// "#" is written as "##", which reads back as one "#".
void putCanonicalName(Output& out, const char* name, bool stripped) {
    if (!stripped) {
        out.put(name);
        return;
    }
    for (const char* q; (q = std::strchr(name, '#')); name = q + 1) {
        out.put(std::string_view(name, static_cast<std::size_t>(q - name)));
        out.put("##");
    }
    out.put(name);
}

// Walks a few markers ahead of the writer and asks for what their locations
// point to: a source-line location's line entry and file lie apart from the
// records, in an order of their own, and a file's markers would otherwise
// each wait for them.
class LookAhead {
  public:
    explicit LookAhead(const Marker* first) : ahead_(first) {
        for (int i = 0; i < kAhead && ahead_; ++i)
            ahead_ = ahead_->next;
    }
    void step() {
        if (!ahead_) return;
        for (std::int32_t i = 0; i < ahead_->locationCount; ++i) {
            const MarkerLocation& loc = ahead_->locations[i];
            if (!loc.isDesignObject) {
                prefetch(loc.sourceLine);
                prefetch(loc.sourceFile);
            }
        }
        ahead_ = ahead_->next;
    }

  private:
    static constexpr int kAhead = 8;
    const Marker* ahead_;
};

} // namespace

bool writeMarkerFile(const MarkerStore& store, MessageSink& messages, const char* path) {
    if (!path) return false;
    if (!*path) {
        messages.showMessage("Save File name not specified");
        return false;
    }
    const int count = store.lastIndex + 1;

    // Refuse before touching the file when a text cannot be carried, or when
    // the markers have no known tool and class to be written with (records
    // kept from an earlier file after the tool selection changed).
    const bool known = store.toolIndex >= 0 && store.classIndex >= 0;
    int position = 0;
    LookAhead checking(store.firstMarker);
    for (const Marker* m = store.firstMarker; m && position < count; m = m->next) {
        checking.step();
        if (m->deleted == 1) continue;
        ++position;
        if (!known) {
            messages.showMessage("Could not save the markers: their tool and class are not known.");
            return false;
        }
        if (const char* part = unwritablePart(*m)) {
            std::string text = "Could not save marker " + std::to_string(position) + ": its " +
                               part + " holds text that a marker file cannot carry.";
            messages.showMessage(text.c_str());
            return false;
        }
    }

    // Written beside the target and put in its place when complete: a save
    // that fails part-way leaves the file as it was.
    os::AtomicFile file;
    if (!file.open(path)) {
        messages.showMessage("Could not open file for writing");
        return false;
    }
    Output out(file);
    const char* tool = known ? kToolTable[store.toolIndex] : "";
    const char* cls = known ? kClassTable[store.classIndex] : "";
    const char* kindField = kindFieldName(store.kindSetIndex);
    const bool stripped = store.toolIndex != 2;

    out.put("(marker_file\n (version 1.0)\n (markers\n");
    int index = 0;
    LookAhead writing(store.firstMarker);
    for (const Marker* m = store.firstMarker; m && index < count; m = m->next, ++index) {
        writing.step();
        if (m->deleted == 1) continue;
        out.put("  (\n   (tool \"");
        out.put(tool);
        out.put("\")\n   (class \"");
        out.put(cls);
        out.put("\")\n   (severity ");
        out.put(m->severity);
        out.put(")\n   (error_num ");
        out.put(m->errorNumber);
        out.put(")\n   (short_msg \"");
        out.putEscaped(m->shortMessage);
        out.put("\")\n");
        if (m->longMessage) {
            // Read back raw, so written as it is: an escape would stay in it.
            out.put("   (long_msg \"");
            out.put(m->longMessage);
            out.put("\")\n");
        }
        if (m->locationCount > 0) {
            out.put("   (location\n");
            for (std::int32_t i = 0; i < m->locationCount; ++i) {
                const MarkerLocation& loc = m->locations[i];
                out.put("    (\n     (");
                out.put(kindField);
                out.put(" \"");
                out.putEscaped(loc.kindText);
                out.put("\")\n");
                if (loc.isDesignObject) {
                    out.put("     (canonical_name \"");
                    putCanonicalName(out, loc.canonicalName, stripped);
                    out.put("\")\n     (parent_canonical_name \"");
                    out.putEscaped(loc.parentCanonicalName);
                    out.put("\")\n     (drawing_name \"");
                    out.putEscaped(loc.drawingName);
                    out.put("\")\n");
                } else {
                    const SourceLine& line = *loc.sourceLine;
                    out.put("     (file_name \"");
                    out.putEscaped(loc.sourceFile->name);
                    out.put("\")\n     (line_number ");
                    out.put(line.lineNumber);
                    out.put(")\n");
                    if (line.startPosition != -1) {
                        out.put("     (starting_character_position ");
                        out.put(line.startPosition);
                        out.put(")\n");
                    }
                    if (line.endPosition != -1) {
                        out.put("     (ending_character_position ");
                        out.put(line.endPosition);
                        out.put(")\n");
                    }
                }
                out.put("    )\n");
            }
            out.put("   )\n");
        }
        out.put("  )\n");
    }
    out.put(" )\n)\n");
    bool ok = out.flush() && file.commit();
    if (!ok) {
        file.abandon();
        messages.showMessage("Could not write the whole marker file");
    }
    return ok;
}

} // namespace mkr
