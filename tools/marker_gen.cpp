/*
 * Produces synthetic marker files in the text layout the writer emits, either streamed to a file
 * or built in a caller's string. A Generator draws every choice from one seeded splitmix64 stream,
 * so the same options give the same text. It writes through Out, which either gathers text in a
 * buffer that is written to the file about every mebibyte or appends it directly to the string.
 * Each marker draws its rule, place and severity from the stream and builds its short and long
 * messages in a shared scratch string, whose double quotes are escaped as it is written out. It
 * then adds one to three locations unless locations are switched off. A shape only changes option
 * values, through optionsFor.
 */
#include "tools/marker_gen.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace mkr::gen {

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Adds a fixed increment to the state and scrambles the sum with shifts and multiplies. The
    // state moves by the same step on every call, so the sequence depends only on the seed.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [0, n), n > 0.
    std::uint32_t below(std::uint64_t n) {
        // Multiplies the top 32 bits of the next value by n and keeps the high half, in place of a
        // modulo. For n = 10 and top bits 0x80000000 this gives (0x80000000 * 10) >> 32 = 5.
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }

  private:
    std::uint64_t state_;
};

// Hashes a value by taking the first output of a throwaway generator seeded with it, which leaves
// the main stream untouched.
std::uint64_t mix(std::uint64_t x) {
    Random r(x);
    return r.next();
}

const char* const kWords[] = {
    "net",       "driver",   "instance", "port",      "signal",    "clock",         "reset",
    "width",     "bus",      "domain",   "crossing",  "floating",  "input",         "output",
    "bidirect",  "library",  "cell",     "view",      "property",  "value",         "check",
    "hierarchy", "boundary", "module",   "parameter", "constant",  "tied",          "power",
    "ground",    "supply",   "level",    "shifter",   "isolation", "retention",     "scan",
    "chain",     "latch",    "register", "feedback",  "loop",      "combinational", "path",
    "fanout",    "load",     "limit",    "exceeded",  "naming",    "convention",    "unused",
    "multiple",  "drivers",  "conflict", "missing",   "body",      "symbol",        "pin",
    "direction", "mismatch", "between",  "schematic", "and",       "the",           "of",
    "on",
};
constexpr std::uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

const char* const kKinds[] = {"instance", "instance_port", "signal"};

// The target is fixed at construction. With a file, text gathers in buffer_ and reaches the file
// only on flush; without one, it goes straight into the caller's string, which must outlive this
// object.
class Out {
  public:
    Out(std::FILE* file, std::string* text) : file_(file), text_(text) {
        // Reserves a little past the flush threshold because a whole marker is appended before
        // maybeFlush checks the size, so the buffer seldom reallocates between flushes.
        if (file_) buffer_.reserve(kFlushAt + 4096);
    }
    void put(std::string_view s) { target().append(s); }
    void put(char c) { target().push_back(c); }
    void number(long long v) {
        char digits[24];
        // 24 characters hold any 64-bit long long in decimal, sign included, so to_chars has room
        // for every value.
        auto r = std::to_chars(digits, digits + sizeof digits, v);
        target().append(digits, r.ptr);
    }
    // The text with a backslash before every double quote, as the writer
    // escapes messages.
    void escaped(std::string_view s) {
        for (char c : s) {
            if (c == '"') put('\\');
            put(c);
        }
    }
    // Returns the ok_ flag, which stays false for every later flush once a write falls short.
    // written_ counts the bytes handed to fwrite, even when fewer of them were written.
    bool flush() {
        // In string mode there is nothing to write, so it only reports the flag.
        if (!file_ || buffer_.empty()) return ok_;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
        written_ += static_cast<long long>(buffer_.size());
        buffer_.clear();
        return ok_;
    }
    // This is called once per marker, so the buffer can pass kFlushAt by up to one marker's text
    // before it is written.
    void maybeFlush() {
        if (file_ && buffer_.size() >= kFlushAt) flush();
    }
    long long written() const { return written_; }

  private:
    static constexpr std::size_t kFlushAt = 1u << 20;
    std::FILE* file_;
    std::string* text_;
    std::string buffer_;
    long long written_ = 0;
    bool ok_ = true;
    std::string& target() { return file_ ? buffer_ : *text_; }
};

class Generator {
  public:
    // Zero rules or files would mean calling below() with 0, which its precondition rules out, so
    // both are raised to 1. The filler is built once here and reused for every huge message.
    Generator(const Options& o, Out& out) : o_(o), out_(out), random_(o.seed) {
        if (o_.rules == 0) o_.rules = 1;
        if (o_.files == 0) o_.files = 1;
        if (o_.shape == Shape::HugeMessages) makeFiller();
    }

    // Writes the header, then each marker with a chance to flush after it, then the closing lines.
    // The caller must flush whatever is still buffered.
    void run() {
        out_.put("(marker_file\n (version 1.0)\n (markers\n");
        for (std::uint64_t i = 0; i < o_.markers; ++i) {
            marker(i);
            out_.maybeFlush();
        }
        out_.put(" )\n)\n");
    }

  private:
    Options o_;
    Out& out_;
    Random random_;
    std::string scratch_;
    std::string filler_;

    // Builds the filler from its own generator, so the main stream draws the same values whether
    // or not huge messages are on. A line breaks once it passes 72 characters, about one word in
    // 40 becomes an (xN) token, and the result is cut to exactly hugeBytes; zero gives an empty
    // filler.
    void makeFiller() {
        Random r(o_.seed ^ 0x5EEDF111ull);
        std::string& f = filler_;
        std::size_t lineStart = 0;
        while (f.size() < o_.hugeBytes) {
            if (f.size() - lineStart > 72) {
                f.push_back('\n');
                lineStart = f.size();
            } else if (!f.empty() && f.back() != '\n') {
                f.push_back(' ');
            }
            if (r.below(40) == 0)
                f += "(x" + std::to_string(r.below(100)) + ")";
            else
                f += kWords[r.below(kWordCount)];
        }
        f.resize(o_.hugeBytes);
    }

    void word(std::uint64_t h) { scratch_ += kWords[h % kWordCount]; }

    // The title of a rule: three to five words, the same for every marker of the rule.
    void ruleTitle(std::uint32_t rule) {
        // Seeding from the rule alone makes the title depend only on the rule. The first hash sets
        // the word count by h % 3, and each word comes from a fresh mix of the previous hash.
        std::uint64_t h = mix(rule * 7919ull + 17);
        int n = 3 + static_cast<int>(h % 3);
        for (int i = 0; i < n; ++i) {
            h = mix(h);
            if (i) scratch_ += ' ';
            word(h);
        }
    }

    void netName(std::uint32_t block, std::uint32_t sub, std::uint32_t n) {
        scratch_ += "/top/u_blk";
        scratch_ += std::to_string(block);
        scratch_ += "/u_sub";
        scratch_ += std::to_string(sub);
        scratch_ += "/n_";
        scratch_ += std::to_string(n);
    }

    // Draws rule, block, sub, net and severity in this order from the main stream. Adding or
    // reordering a draw changes every later marker for the same seed. Severity 30 comes four times
    // in ten, 40 three, 20 two and 10 once.
    void marker(std::uint64_t index) {
        Random& r = random_;
        const std::uint32_t rule = r.below(o_.rules);
        const std::uint32_t block = r.below(64), sub = r.below(32), net = r.below(100000);
        static const int kSeverities[] = {10, 20, 20, 30, 30, 30, 30, 40, 40, 40};
        const int severity = kSeverities[r.below(10)];

        out_.put("  (\n   (tool \"Ombrel\")\n   (class \"LOGICAL\")\n   (severity ");
        out_.number(severity);
        out_.put(")\n   (error_num ");
        out_.number(rule);
        out_.put(")\n   (short_msg \"");
        shortMessage(rule, block, sub, net);
        // Both message builders leave their text in scratch_, so each text has to be escaped and
        // written before the next builder clears it.
        out_.escaped(scratch_);
        out_.put("\")\n   (long_msg \"");
        longMessage(index, rule, block, sub, net);
        out_.escaped(scratch_);
        out_.put("\")\n");
        if (o_.locations) {
            out_.put("   (location\n");
            const std::uint32_t count = 1 + r.below(3);
            for (std::uint32_t k = 0; k < count; ++k)
                location(k, block, sub, net);
            out_.put("   )\n");
        }
        out_.put("  )\n");
    }

    void shortMessage(std::uint32_t rule, std::uint32_t block, std::uint32_t sub,
                      std::uint32_t net) {
        scratch_.clear();
        // Rules that share a remainder by 8 share a template. The net number is reduced by
        // different moduli per template to keep the names short.
        switch (rule % 8) {
        case 0:
            scratch_ += "Net \"";
            netName(block, sub, net);
            scratch_ += "\" has no driver";
            break;
        case 1:
            scratch_ += "Pin \"u";
            scratch_ += std::to_string(net % 977);
            scratch_ += "/cin\" is not connected";
            break;
        case 2:
            scratch_ += "Instance \"u_blk" + std::to_string(block) + "/u" +
                        std::to_string(net % 977) + "\" has no body in the library";
            break;
        case 3:
            scratch_ += "Signal n_" + std::to_string(net) + " is driven by " +
                        std::to_string(2 + net % 3) + " outputs";
            break;
        case 4:
            scratch_ += "Bus width mismatch on data_" + std::to_string(net % 64) +
                        ": 32 bits against 16 bits";
            break;
        case 5:
            scratch_ += "Name \"u_sub" + std::to_string(sub) + "_inst_" + std::to_string(net) +
                        "\" exceeds the length limit";
            break;
        case 6:
            scratch_ +=
                "Unused port p" + std::to_string(net % 311) + " of block " + std::to_string(block);
            break;
        default:
            scratch_ +=
                "Clock domain crossing on n_" + std::to_string(net) + " without synchronizer";
            break;
        }
    }

    // Opens with (R<rule>) and the rule title, then adds zero to two extra lines of at least 48
    // characters of random words. Each extra line has a one-in-four chance of ending in a section
    // reference, and the text ends with a full stop.
    void longMessage(std::uint64_t index, std::uint32_t rule, std::uint32_t block,
                     std::uint32_t sub, std::uint32_t net) {
        Random& r = random_;
        scratch_.clear();
        scratch_ += "(R";
        scratch_ += std::to_string(rule);
        scratch_ += ") ";
        ruleTitle(rule);
        scratch_ += ": \"";
        netName(block, sub, net);
        scratch_ += "\" in blk";
        scratch_ += std::to_string(block);
        const std::uint32_t lines = 1 + r.below(3);
        for (std::uint32_t l = 1; l < lines; ++l) {
            scratch_ += "\n";
            std::size_t start = scratch_.size();
            while (scratch_.size() - start < 48) {
                if (scratch_.size() > start) scratch_ += ' ';
                scratch_ += kWords[r.below(kWordCount)];
            }
            if (r.below(4) == 0) scratch_ += " (see the rule guide, section 4.2)";
        }
        scratch_ += '.';
        // The hugeEvery check keeps the modulo away from zero. With hugeEvery = 10, markers 5, 15,
        // 25 and so on receive the filler, since index % 10 must equal 10 / 2.
        if (o_.shape == Shape::HugeMessages && o_.hugeEvery &&
            index % o_.hugeEvery == o_.hugeEvery / 2) {
            scratch_ += '\n';
            scratch_ += filler_;
        }
    }

    // About seven locations in ten are design objects: the first uses the marker's own net, later
    // ones a random net. The parent is the canonical name cut at its last slash, so
    // /top/u_blk3/u_sub1/n_5 gets /top/u_blk3/u_sub1. The others are source locations in one of
    // files modules, spread over 64 directories by file % 64.
    void location(std::uint32_t k, std::uint32_t block, std::uint32_t sub, std::uint32_t net) {
        Random& r = random_;
        out_.put("    (\n     (object_kind \"");
        out_.put(kKinds[r.below(3)]);
        out_.put("\")\n");
        if (r.below(10) < 7) {
            scratch_.clear();
            netName(block, sub, k == 0 ? net : r.below(100000));
            out_.put("     (canonical_name \"");
            out_.put(scratch_);
            out_.put("\")\n     (parent_canonical_name \"");
            out_.put(std::string_view(scratch_).substr(0, scratch_.rfind('/')));
            out_.put("\")\n     (drawing_name \"blk");
            out_.number(block);
            out_.put(".sch\")\n");
        } else {
            const std::uint32_t file = r.below(o_.files);
            out_.put("     (file_name \"rtl/blk");
            out_.number(file % 64);
            out_.put("/mod_");
            out_.number(file);
            out_.put(".v\")\n     (line_number ");
            out_.number(1 + r.below(20000));
            out_.put(")\n");
        }
        out_.put("    )\n");
    }
};

} // namespace

// Gives the name that parseShape matches against. A value outside the enumeration yields ?.
const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::Typical:
        return "typical";
    case Shape::Rules:
        return "rules";
    case Shape::Files:
        return "files";
    case Shape::NoLocations:
        return "nolocations";
    case Shape::HugeMessages:
        return "hugemessages";
    }
    return "?";
}

// Compares the text with each shape's name in turn, exactly and case-sensitively. When nothing
// matches, shape is left unchanged.
bool parseShape(const char* text, Shape& shape) {
    for (Shape s :
         {Shape::Typical, Shape::Rules, Shape::Files, Shape::NoLocations, Shape::HugeMessages}) {
        if (std::strcmp(text, shapeName(s)) == 0) {
            shape = s;
            return true;
        }
    }
    return false;
}

// Starts from the Options defaults and overrides only the field the shape is about. Typical and
// HugeMessages keep every default, including hugeBytes and hugeEvery.
Options optionsFor(Shape shape, std::uint64_t markers, std::uint64_t seed) {
    Options o;
    o.shape = shape;
    o.markers = markers;
    o.seed = seed;
    if (shape == Shape::Rules) o.rules = 100000;
    if (shape == Shape::Files) o.files = 50000;
    if (shape == Shape::NoLocations) o.locations = false;
    return o;
}

// Returns the byte count, or -1 if the open fails, a write falls short or the close fails. In the
// last two cases the partly written file is left in place.
long long writeMarkerFile(const Options& options, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return -1;
    Out out(file, nullptr);
    Generator(options, out).run();
    bool ok = out.flush();
    if (std::fclose(file) != 0) ok = false;
    return ok ? out.written() : -1;
}

// No flush is needed, since in string mode Out appends straight into text.
void generateMarkerText(const Options& options, std::string& text) {
    text.clear();
    Out out(nullptr, &text);
    Generator(options, out).run();
}

} // namespace mkr::gen
