// The chart reader: resource text -> checked chart -> laid-out tiles. Every way a chart can be broken ends here as
// a ChartProblem, never as an exception or a crash.
#include "gameplay/ChartReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Base64.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Resources.h"

namespace kf {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// fault added without a name; the return after it serves a value outside the enum.
std::string_view ChartFaultName(ChartFault fault) {
    switch (fault) {
        case ChartFault::None: return "none";
        case ChartFault::Missing: return "missing";
        case ChartFault::NotBase64: return "not Base64";
        case ChartFault::NotUtf8: return "not UTF-8";
        case ChartFault::NotJson: return "not JSON";
        case ChartFault::BadShape: return "bad shape";
        case ChartFault::TickPerTileNotPositive: return "tickPerTile not positive";
        case ChartFault::NoNotes: return "no notes";
    }
    return "unknown";
}

// FromJsonText runs this before the JSON reader, which copies string bytes without checking them.
// An empty text is valid.
bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Charts are nearly all ASCII: eight bytes at a time while no byte has its top bit set.
        if (i + 8 <= n) {
            // The memcpy avoids an unaligned read, and since the mask is the same in each byte,
            // the test does not depend on byte order. When it fails, the bytes are taken one
            // character at a time until eight ASCII bytes follow again.
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) { i += 8; continue; }
        }
        const unsigned c = p[i];
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t cp;
        // Lead bytes C0 and C1 could only spell characters below 0x80 in two bytes, and F5 upwards
        // only values past 0x10FFFF, so both are refused here. That is why two-byte sequences need
        // no range check further down.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        // Must come before the loop below, which reads len - 1 bytes past i: a sequence cut off by
        // the end of the text is refused instead of being read beyond it.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms and surrogates. For example E0 80 80 gives 0, which is below
        // 0x800, and ED A0 80 gives 0xD800.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += len;
    }
    return true;
}

namespace {

// An entry of -1 means that the problem belongs to the whole chart and not to one element of
// "tiles".
ChartParse Fail(ChartFault fault, std::string reason, int entry = -1) {
    ChartParse p;
    p.problem = {fault, std::move(reason), entry};
    return p;
}

std::string Quote(std::string_view key) {
    std::string s;
    s.reserve(key.size() + 2);
    s += '"';
    s += key;
    s += '"';
    return s;
}

// A member that must be a 32-bit integer, as the last occurrence of its name in its object left it.
enum class IntState : uint8_t { Missing, NotInt, Int };
// The value counts only while the state is Int. A repeated name can leave an old number behind:
// after "start": 5 and then "start": "x" the state is NotInt but the value is still 5.
struct IntMember {
    IntState state = IntState::Missing;
    int32_t value = 0;
};

// What is wrong with one entry of "tiles", in the order the entry is checked; the text is only made when the chart
// is refused.
enum class EntryFault : uint8_t {
    // The order carries meaning. MemberFault adds 1 to a "missing" value to reach its "not an
    // integer" value, and FailEntry treats everything from NoteNotObject on as a fault of a note.
    // New values must keep both rules.
    None, NotObject, StartMissing, StartNotInt, DurationMissing, DurationNotInt, NotesMissing, NotesNotArray,
    NoteNotObject, IdMissing, IdNotInt, AppearMissing, AppearNotInt,
};
// Positions count from 0. For a fault of the entry itself note stays -1, and ReadNote leaves entry
// at -1 for ReadEntry to fill in.
struct EntryProblem {
    EntryFault fault = EntryFault::None;
    int entry = -1;
    int note = -1;
};

// Each member's "not a 32-bit integer" comes right after its "missing" in EntryFault.
EntryFault MemberFault(IntState state, EntryFault missing) {
    if (state == IntState::Missing) return missing;
    if (state == IntState::NotInt) return static_cast<EntryFault>(static_cast<int>(missing) + 1);
    return EntryFault::None;
}

// Gives texts such as: tiles[3]: note 1: "id" is missing. The entry's position also goes into the
// problem as a number, so a caller need not parse it out of the text.
ChartParse FailEntry(const EntryProblem& p) {
    std::string s = "tiles[" + std::to_string(p.entry) + "]: ";
    if (p.fault >= EntryFault::NoteNotObject) s += "note " + std::to_string(p.note) + ": ";
    switch (p.fault) {
        case EntryFault::None: break;
        case EntryFault::NotObject: s += "the entry is not an object"; break;
        case EntryFault::StartMissing: s += Quote("start") + " is missing"; break;
        case EntryFault::StartNotInt: s += Quote("start") + " is not a 32-bit integer"; break;
        case EntryFault::DurationMissing: s += Quote("duration") + " is missing"; break;
        case EntryFault::DurationNotInt: s += Quote("duration") + " is not a 32-bit integer"; break;
        case EntryFault::NotesMissing: s += Quote("notes") + " is missing"; break;
        case EntryFault::NotesNotArray: s += Quote("notes") + " is not an array"; break;
        case EntryFault::NoteNotObject: s += "not an object"; break;
        case EntryFault::IdMissing: s += Quote("id") + " is missing"; break;
        case EntryFault::IdNotInt: s += Quote("id") + " is not a 32-bit integer"; break;
        case EntryFault::AppearMissing: s += Quote("appear") + " is missing"; break;
        case EntryFault::AppearNotInt: s += Quote("appear") + " is not a 32-bit integer"; break;
    }
    return Fail(ChartFault::BadShape, std::move(s), p.entry);
}

// The checks after the members are known, the same for a parsed document and for the one-pass reader.
ChartParse CheckTop(Chart& chart, const IntMember& tickPerTile, bool tilesPresent, bool tilesArray,
                    const EntryProblem& firstBad, bool anyNotes) {
    // The order of these checks decides which fault is reported when a chart has several:
    // tickPerTile first, then the shape of "tiles", then the first bad entry, and the lack of
    // notes last.
    if (tickPerTile.state == IntState::Missing) return Fail(ChartFault::BadShape, Quote("tickPerTile") + " is missing");
    if (tickPerTile.state == IntState::NotInt)
        return Fail(ChartFault::BadShape, Quote("tickPerTile") + " is not a 32-bit integer");
    chart.tickPerTile = tickPerTile.value;
    if (chart.tickPerTile <= 0)
        return Fail(ChartFault::TickPerTileNotPositive,
                    Quote("tickPerTile") + " is " + std::to_string(chart.tickPerTile) + ", it must be positive");
    if (!tilesPresent) return Fail(ChartFault::BadShape, Quote("tiles") + " is missing");
    if (!tilesArray) return Fail(ChartFault::BadShape, Quote("tiles") + " is not an array");
    if (firstBad.fault != EntryFault::None) return FailEntry(firstBad);
    if (!anyNotes)
        return Fail(ChartFault::NoNotes, chart.tiles.empty() ? Quote("tiles") + " is empty"
                                                              : "no entry of " + Quote("tiles") + " has a note");
    ChartParse ok;
    // The caller's chart is moved from only on this successful path; each refusal above returns a
    // fresh ChartParse that carries just the problem.
    ok.chart = std::move(chart);
    return ok;
}

// A JSON integer that fits 32 bits.
IntMember ReadInt(const Json& j) {
    IntMember m;
    m.state = IntState::NotInt;
    // nlohmann-json counts unsigned numbers as integers too, so the unsigned case has to be tested
    // first: read as int64_t, a value above the signed 64-bit range would turn negative. Numbers
    // with a fraction or exponent, such as 5.0, match neither branch and stay NotInt.
    if (j.is_number_unsigned()) {
        const auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return m;
        m = {IntState::Int, static_cast<int32_t>(v)};
    } else if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return m;
        m = {IntState::Int, static_cast<int32_t>(v)};
    }
    return m;
}

// An absent member gives a default IntMember, whose state is Missing, so the caller can tell it
// apart from a member of the wrong type.
IntMember FindInt(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? IntMember{} : ReadInt(*it);
}

// The chart's JSON text read in one pass, straight into a Chart: no document tree, no text made for members that
// are fine. It takes exactly the JSON that nlohmann-json's parser takes (a leading byte order mark skipped, a NUL
// byte ending the text, numbers of any length that a double can hold, any nesting depth) and, where a name repeats
// in an object, keeps the last value as that parser's document does, so both ways of reading give the same answer.
class ChartJsonReader {
public:
    // The reader keeps pointers into the text and no copy, so the text must outlive it.
    explicit ChartJsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {
        // Entries are about 60 bytes of text.
        entries_.reserve(text.size() / 64);
    }

    // False when the text is not a JSON document.
    bool ReadDocument() {
        // No JSON value begins with the byte EF, so a text that starts with it but lacks the full
        // mark EF BB BF can be refused at once.
        if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
                return false;
            p_ += 3;
        }
        SkipSpace();
        if (Peek() == '{') {
            isObject_ = true;
            ++p_;
            // Another kind of document is still read to its end by SkipValue, so [1, 2] is
            // reported by Check as a bad shape while a broken [1, is reported as not JSON.
            if (!ReadMembers([this](std::string_view key) { return ReadTopMember(key); })) return false;
        } else if (!SkipValue()) {
            return false;
        }
        SkipSpace();
        return p_ == end_ || *p_ == '\0';
    }

    // To be called once, after ReadDocument has returned true: it moves the author and the entries
    // out of the reader. A bpm that is absent or not an integer becomes 0 and is not a fault.
    ChartParse Check() {
        if (!isObject_) return Fail(ChartFault::BadShape, "the document is not a JSON object");
        Chart chart;
        chart.bpm = bpm_.state == IntState::Int ? bpm_.value : 0;
        chart.author = std::move(author_);
        chart.tiles = std::move(entries_);
        return CheckTop(chart, tickPerTile_, tiles_ != Tiles::Missing, tiles_ == Tiles::Array, firstBad_, anyNotes_);
    }

private:
    enum class Tiles : uint8_t { Missing, NotArray, Array };

    // The end of the text looks like a NUL byte. No JSON token begins with NUL, so the callers'
    // comparisons fail there by themselves and need no bounds check of their own.
    [[nodiscard]] char Peek() const { return p_ < end_ ? *p_ : '\0'; }
    void SkipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // A member name against one of the chart's own; the fixed length lets the compiler compare in a few loads.
    template <size_t N>
    static bool Is(std::string_view key, const char (&name)[N]) {
        // N includes the literal's closing NUL, hence N - 1; the length is compared first so that
        // memcmp stays within the key.
        return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
    }

    // After '{': each member's name to `on`, which reads its value.
    template <class OnMember>
    bool ReadMembers(OnMember&& on) {
        SkipSpace();
        if (Peek() == '}') { ++p_; return true; }
        for (;;) {
            // The key may point into scratch_, which the next string with an escape overwrites.
            // The callback must therefore finish comparing the name before it reads the value.
            std::string_view key;
            if (Peek() != '"' || !ReadString(key)) return false;
            SkipSpace();
            if (Peek() != ':') return false;
            ++p_;
            SkipSpace();
            if (!on(key)) return false;
            SkipSpace();
            const char c = Peek();
            if (c != ',' && c != '}') return false;
            ++p_;
            if (c == '}') return true;
            // After a comma the loop demands another quoted name, so a trailing comma as in
            // {"a":1,} is refused.
            SkipSpace();
        }
    }

    // After '[': `on` reads each element.
    template <class OnElement>
    bool ReadElements(OnElement&& on) {
        SkipSpace();
        if (Peek() == ']') { ++p_; return true; }
        for (;;) {
            // The callback has to consume exactly one element and return false on bad syntax.
            // After a comma it meets the ']' of [1,] as if it were a value and refuses it, which
            // rules out trailing commas.
            if (!on()) return false;
            SkipSpace();
            const char c = Peek();
            if (c != ',' && c != ']') return false;
            ++p_;
            if (c == ']') return true;
            SkipSpace();
        }
    }

    // Returns false only for broken JSON. A member of the wrong type is recorded and reading goes
    // on, because the name may come again with a good value and because the rest of the text must
    // still be checked.
    bool ReadTopMember(std::string_view key) {
        if (Is(key, "tickPerTile")) return ReadIntMember(tickPerTile_);
        if (Is(key, "tiles")) {
            // A repeated "tiles" replaces the earlier one entirely, so its entries, its first
            // fault and its note flag are all reset before the new value is looked at, even if
            // that value is not an array.
            entries_.clear();
            firstBad_ = {};
            anyNotes_ = false;
            if (Peek() != '[') { tiles_ = Tiles::NotArray; return SkipValue(); }
            tiles_ = Tiles::Array;
            ++p_;
            int index = 0;
            return ReadElements([this, &index] { return ReadEntry(index++); });
        }
        if (Is(key, "bpm")) return ReadIntMember(bpm_);
        if (Is(key, "author")) {
            // Cleared before the type is known, so that a later author that is not a string leaves
            // an empty name and not the earlier one.
            author_.clear();
            if (Peek() != '"') return SkipValue();
            std::string_view text;
            if (!ReadString(text)) return false;
            author_.assign(text);
            return true;
        }
        return SkipValue();
    }

    // Returns false only for broken JSON; what is wrong with the entry's content goes to
    // firstBad_. Once that is set, later entries are read for their syntax alone and no longer
    // stored.
    bool ReadEntry(int index) {
        if (Peek() != '{') {
            if (firstBad_.fault == EntryFault::None) firstBad_ = {EntryFault::NotObject, index, -1};
            return SkipValue();
        }
        ++p_;
        IntMember start, duration;
        bool notesSeen = false, notesArray = false;
        EntryProblem noteBad;
        const bool ok = ReadMembers([&](std::string_view key) {
            if (Is(key, "start")) return ReadIntMember(start);
            if (Is(key, "duration")) return ReadIntMember(duration);
            if (Is(key, "notes")) {
                // A repeated "notes" starts afresh, with the earlier notes and their fault
                // dropped. Without this clear the notes of the previous entry would also leak into
                // this one.
                notes_.clear();
                noteBad = {};
                notesSeen = true;
                notesArray = Peek() == '[';
                if (!notesArray) return SkipValue();
                ++p_;
                int note = 0;
                return ReadElements([&] { return ReadNote(note++, noteBad); });
            }
            return SkipValue();
        });
        if (!ok) return false;
        if (firstBad_.fault != EntryFault::None) return true;   // the chart is refused anyway: keep nothing more
        // Members are judged once the whole entry is read, in the fixed order start, duration,
        // notes, whatever their order in the text. FromJson uses the same order, so both report
        // the same fault.
        EntryFault fault = MemberFault(start.state, EntryFault::StartMissing);
        if (fault == EntryFault::None) fault = MemberFault(duration.state, EntryFault::DurationMissing);
        if (fault == EntryFault::None && !notesSeen) fault = EntryFault::NotesMissing;
        if (fault == EntryFault::None && !notesArray) fault = EntryFault::NotesNotArray;
        // A fault inside a note counts only when the entry's own members are fine: an entry with a
        // bad note and no start is reported for its start.
        if (fault == EntryFault::None && noteBad.fault != EntryFault::None) {
            firstBad_ = {noteBad.fault, index, noteBad.note};
            return true;
        }
        if (fault != EntryFault::None) {
            firstBad_ = {fault, index, -1};
            return true;
        }
        anyNotes_ = anyNotes_ || !notes_.empty();
        // The notes are copied rather than moved, so notes_ keeps its capacity for the next entry
        // while the stored vector is made from a known number of elements.
        entries_.push_back(ChartEntry{start.value, duration.value, std::vector<ChartNote>(notes_.begin(), notes_.end())});
        return true;
    }

    bool ReadNote(int note, EntryProblem& noteBad) {
        if (Peek() != '{') {
            if (noteBad.fault == EntryFault::None) noteBad = {EntryFault::NoteNotObject, -1, note};
            return SkipValue();
        }
        ++p_;
        IntMember id, appear;
        const bool ok = ReadMembers([&](std::string_view key) {
            if (Is(key, "id")) return ReadIntMember(id);
            if (Is(key, "appear")) return ReadIntMember(appear);
            return SkipValue();
        });
        if (!ok) return false;
        // After the first bad note the entry will be refused, so later notes are only checked for
        // syntax. The first fault stays in place, and with it the position that is reported.
        if (noteBad.fault != EntryFault::None) return true;
        EntryFault fault = MemberFault(id.state, EntryFault::IdMissing);
        if (fault == EntryFault::None) fault = MemberFault(appear.state, EntryFault::AppearMissing);
        if (fault != EntryFault::None) noteBad = {fault, -1, note};
        else notes_.push_back({id.value, appear.value});
        return true;
    }

    bool ReadIntMember(IntMember& m) {
        const char c = Peek();
        if (c == '-' || IsDigit(c)) return ReadNumber(&m);
        // The state is set before the value is skipped, so a string, literal, array or object
        // overrides an integer that the same name had earlier.
        m.state = IntState::NotInt;
        return SkipValue();
    }

    // A JSON number; `m`, when given, gets it if it is an integer (no fraction, no exponent) that fits 32 bits. A
    // number too large for a double is not JSON to nlohmann-json, so it is refused here too.
    bool ReadNumber(IntMember* m) {
        // Expects the reader to stand at the number's first character and leaves it just behind
        // the last one. The marks set on the way split the text into integer digits, fraction
        // digits and exponent for Finite.
        const char* begin = p_;
        const bool negative = Peek() == '-';
        if (negative) ++p_;
        const char* intBegin = p_;
        uint64_t v = 0;
        // A leading zero ends the integer part. Of 012 only the 0 is taken, and the caller then
        // refuses the 1 because it is neither a comma nor a closing bracket.
        if (Peek() == '0') {
            ++p_;
        } else if (IsDigit(Peek())) {
            while (p_ < end_ && IsDigit(*p_)) {
                // Digits stop being added once v is past 0xFFFFFFFF. It is then already above
                // either 32-bit limit, and the largest value it can reach, 42949672959, is far
                // from overflowing 64 bits.
                if (v <= 0xFFFFFFFFu) v = v * 10 + static_cast<uint64_t>(*p_ - '0');
                ++p_;
            }
        } else {
            return false;
        }
        const char* intEnd = p_;
        const char* fracBegin = p_;
        const char* fracEnd = p_;
        int64_t exponent = 0;
        bool integer = true;
        if (Peek() == '.') {
            integer = false;
            ++p_;
            if (!IsDigit(Peek())) return false;
            fracBegin = p_;
            while (p_ < end_ && IsDigit(*p_)) ++p_;
            fracEnd = p_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            integer = false;
            ++p_;
            const bool down = Peek() == '-';
            if (Peek() == '+' || Peek() == '-') ++p_;
            if (!IsDigit(Peek())) return false;
            while (p_ < end_ && IsDigit(*p_)) {
                // The cap keeps the exponent below about 10^16, so neither this sum nor the digit
                // counts added in Finite can overflow, while a number with such an exponent is
                // decided without its exact value.
                if (exponent < 1'000'000'000'000'000) exponent = exponent * 10 + (*p_ - '0');
                ++p_;
            }
            if (down) exponent = -exponent;
        }
        // The negative side reaches one further, so -2147483648 is accepted and 2147483648 is not.
        // The sign is applied in 64 bits because 2147483648 has no 32-bit signed form.
        const uint64_t limit = negative ? 2147483648u : 2147483647u;
        if (integer && v <= limit) {
            if (m) *m = {IntState::Int, static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v))};
            return true;
        }
        // Numbers such as 5.0 or 1e3 end here as NotInt although their value is whole. They are
        // still valid JSON, so only their size decides the return value.
        if (m) m->state = IntState::NotInt;
        return Finite(begin, intBegin, intEnd, fracBegin, fracEnd, exponent);
    }

    // Whether the number reads as a finite double. Its value is 0.ddd x 10^x with ddd its digits from the first one
    // that is not zero; DBL_MAX is 0.1797... x 10^309, so only x = 309 needs the exact conversion.
    bool Finite(const char* begin, const char* intBegin, const char* intEnd, const char* fracBegin, const char* fracEnd,
                int64_t exponent) const {
        // Zeros are counted through the integer part and, if that holds nothing else, on into the
        // fraction. For 0.001 there is one integer digit and three leading zeros, so x is 1 - 3 +
        // 0 = -2, which stands for 0.1 x 10^-2.
        int64_t leadingZeros = 0;
        const char* d = intBegin;
        while (d < intEnd && *d == '0') ++d, ++leadingZeros;
        if (d == intEnd) {
            d = fracBegin;
            while (d < fracEnd && *d == '0') ++d, ++leadingZeros;
            if (d == fracEnd) return true;   // zero
        }
        const int64_t x = (intEnd - intBegin) - leadingZeros + exponent;
        // For 1e308 x is 1 + 308 = 309 and the conversion decides; for 1e309 it is 310 and the
        // number is refused. Very small numbers pass, as they round towards zero and stay finite.
        if (x != 309) return x < 309;
        double value = 0;
        // The conversion runs up to p_, so this must be called before the reader moves past the
        // number. An overflow comes back as an error code, not as infinity.
        const auto [ptr, ec] = std::from_chars(*begin == '-' ? begin + 1 : begin, p_, value);
        (void)ptr;
        return ec == std::errc();
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u"; -1 if they are not.
    int ReadHex4() {
        // The reader moves on only after all four digits have proved good. For 00e9 the result is
        // 0xE9.
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = HexDigit(p_[k]);
            if (d < 0) return -1;
            v = v << 4 | d;
        }
        p_ += 4;
        return v;
    }

    // A string at '"': its text (escapes resolved) in `out`, which stays valid until the next string is read. The
    // bytes are already known to be UTF-8.
    bool ReadString(std::string_view& out) {
        // The caller has already seen the opening quote. A string without escapes is returned as a
        // view into the chart text, with no copy; the scan stops at a quote, a backslash or a
        // control character.
        ++p_;
        const char* start = p_;
        while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
        if (p_ >= end_) return false;
        if (*p_ == '"') {
            out = std::string_view(start, static_cast<size_t>(p_ - start));
            ++p_;
            return true;
        }
        // The part scanned so far is copied, and the loop goes on at the character that stopped
        // the scan. If that was a raw control character, the test below refuses it.
        scratch_.assign(start, p_);
        while (p_ < end_) {
            const char c = *p_++;
            if (c == '"') {
                out = scratch_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') { scratch_ += c; continue; }
            if (p_ >= end_) return false;
            switch (*p_++) {
                case '"': scratch_ += '"'; break;
                case '\\': scratch_ += '\\'; break;
                case '/': scratch_ += '/'; break;
                case 'b': scratch_ += '\b'; break;
                case 'f': scratch_ += '\f'; break;
                case 'n': scratch_ += '\n'; break;
                case 'r': scratch_ += '\r'; break;
                case 't': scratch_ += '\t'; break;
                case 'u': {
                    int cp = ReadHex4();
                    if (cp < 0) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;   // a low surrogate with no high one before it
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        const int low = ReadHex4();
                        // This also catches the -1 that ReadHex4 returns for bad digits, since it
                        // is below 0xDC00.
                        if (low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(static_cast<uint32_t>(cp));
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    // ReadString has combined or refused surrogates by now, so the value is a real character of at
    // most 0x10FFFF. Example: 0xE9 takes the second branch and becomes C3 A9.
    void AppendUtf8(uint32_t cp) {
        if (cp < 0x80) {
            scratch_ += static_cast<char>(cp);
        } else if (cp < 0x800) {
            scratch_ += static_cast<char>(0xC0 | cp >> 6);
            scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            scratch_ += static_cast<char>(0xE0 | cp >> 12);
            scratch_ += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            scratch_ += static_cast<char>(0xF0 | cp >> 18);
            scratch_ += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            scratch_ += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // What follows the word is left to the caller: in trueX the X is refused because a separator
    // or the end of the text is expected there.
    bool ReadLiteral(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    bool SkipScalar() {
        switch (Peek()) {
            case '"': {
                std::string_view ignored;
                return ReadString(ignored);
            }
            case 't': return ReadLiteral("true");
            case 'f': return ReadLiteral("false");
            case 'n': return ReadLiteral("null");
            // Everything else is tried as a number. ReadNumber refuses whatever does not begin
            // with a digit or a minus, which covers stray brackets and the end of the text.
            default: return ReadNumber(nullptr);
        }
    }

    // Any value the chart does not use, checked but not kept. Nesting is followed on a stack of its own, so no
    // depth of brackets can exhaust the call stack.
    bool SkipValue() {
        // The stack holds the closing bracket expected for each open container, innermost last.
        // For {"a":[1]} it grows to } and then }], and after the 1 each closing bracket removes
        // one until it is empty. Being a member, it keeps its memory between calls; SkipValue does
        // not call itself, so one is enough.
        std::string& open = nesting_;
        open.clear();
        for (;;) {
            const char c = Peek();
            if (c == '{' || c == '[') {
                ++p_;
                SkipSpace();
                const char close = c == '{' ? '}' : ']';
                if (Peek() == close) {
                    // An empty container is a finished value and is not pushed; control goes on to
                    // the loop below, just as after a scalar.
                    ++p_;
                } else {
                    open += close;
                    if (close == '}' && !SkipMemberName()) return false;
                    continue;
                }
            } else if (!SkipScalar()) {
                return false;
            }
            // A value ended: close what it ended, or go on to the next element or member.
            for (;;) {
                // With nothing left open the skipped value is complete. Spaces after it are left
                // for the caller to skip.
                if (open.empty()) return true;
                SkipSpace();
                const char next = Peek();
                // Only a comma or the bracket of the innermost container may follow, so [1} is
                // refused.
                if (next != ',' && next != open.back()) return false;
                ++p_;
                // The container just closed is itself a value inside the next one out, so the same
                // question is asked again one level up.
                if (next == open.back()) { open.pop_back(); continue; }
                SkipSpace();
                if (open.back() == '}' && !SkipMemberName()) return false;
                break;
            }
        }
    }

    // A member's name and its colon, leaving the reader at the value.
    bool SkipMemberName() {
        std::string_view ignored;
        if (Peek() != '"' || !ReadString(ignored)) return false;
        SkipSpace();
        if (Peek() != ':') return false;
        ++p_;
        SkipSpace();
        return true;
    }

    const char* p_;
    const char* end_;
    // Shared by all strings that contain escapes, so each such string invalidates the view of the
    // one before.
    std::string scratch_;
    std::string nesting_;
    std::vector<ChartNote> notes_;

    bool isObject_ = false;
    IntMember bpm_, tickPerTile_;
    std::string author_;
    Tiles tiles_ = Tiles::Missing;
    // Entries read without fault, up to the first bad one. When firstBad_ is set the list is
    // incomplete and Check refuses the chart, so it does not get out.
    std::vector<ChartEntry> entries_;
    EntryProblem firstBad_;
    bool anyNotes_ = false;
};

}  // namespace

// For singer A and level B the path is metadata/A-B. The parts are joined as they are, so they
// have to match the resource's name exactly.
std::string ChartReader::ResourcePath(std::string_view singer, std::string_view nameLevel) {
    std::string path = "metadata/";
    path += singer;
    path += '-';
    path += nameLevel;
    return path;
}

int32_t ChartReader::TickToPos(float scale, int32_t tick) {
    const float v = scale * static_cast<float>(tick);
    // Out-of-range products only come from absurd charts; they are clamped rather than left undefined.
    if (std::isnan(v)) return 0;
    // As a float 2147483647 rounds to 2147483648, the first value that no longer fits, so the
    // comparison catches exactly the products whose conversion would be undefined.
    if (v >= 2147483647.f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.f) return std::numeric_limits<int32_t>::min();
    // The conversion drops the fraction towards zero: 1.25 x 5 = 6.25 gives 6, and -6.25 gives -6.
    return static_cast<int32_t>(v);
}

int32_t ChartReader::TicksToLength(int32_t duration, int32_t sizeNode, int32_t tickPerTile) {
    // 32-bit arithmetic: the product wraps as a 32-bit integer would, then divides truncating toward zero.
    const auto product = static_cast<int32_t>(static_cast<int64_t>(duration) * sizeNode);
    // LayOut refuses a tickPerTile of 0 or less beforehand, so this line and the next matter for
    // other callers. INT32_MIN / -1 does not fit 32 bits, which is why -1 is handled in 64 bits.
    if (tickPerTile == 0) return 0;
    if (tickPerTile == -1) return static_cast<int32_t>(-static_cast<int64_t>(product));
    return product / tickPerTile;
}

ChartParse ChartReader::FromJson(const Json& doc) {
    if (!doc.is_object()) return Fail(ChartFault::BadShape, "the document is not a JSON object");
    Chart chart;
    if (auto it = doc.find("bpm"); it != doc.end()) {
        const IntMember bpm = ReadInt(*it);
        if (bpm.state == IntState::Int) chart.bpm = bpm.value;
    }
    if (auto it = doc.find("author"); it != doc.end() && it->is_string()) chart.author = it->get<std::string>();
    const IntMember tickPerTile = FindInt(doc, "tickPerTile");
    auto tiles = doc.find("tiles");
    const bool tilesPresent = tiles != doc.end();
    const bool tilesArray = tilesPresent && tiles->is_array();
    EntryProblem bad;
    bool anyNotes = false;
    // The entries are looked at only when tickPerTile is usable, because CheckTop would report
    // that fault first anyway. The one-pass reader cannot do this, as tickPerTile may come after
    // "tiles" in the text.
    if (tickPerTile.state == IntState::Int && tickPerTile.value > 0 && tilesArray) {
        chart.tiles.reserve(tiles->size());
        int index = 0;
        for (const Json& e : *tiles) {
            if (!e.is_object()) { bad = {EntryFault::NotObject, index, -1}; break; }
            ChartEntry entry;
            const IntMember start = FindInt(e, "start"), duration = FindInt(e, "duration");
            EntryFault fault = MemberFault(start.state, EntryFault::StartMissing);
            if (fault == EntryFault::None) fault = MemberFault(duration.state, EntryFault::DurationMissing);
            auto notes = e.find("notes");
            if (fault == EntryFault::None && notes == e.end()) fault = EntryFault::NotesMissing;
            // The iterator is dereferenced only while fault is None; an absent "notes" has set
            // NotesMissing one line earlier, so the end iterator is not touched.
            if (fault == EntryFault::None && !notes->is_array()) fault = EntryFault::NotesNotArray;
            if (fault != EntryFault::None) { bad = {fault, index, -1}; break; }
            entry.start = start.value;
            entry.duration = duration.value;
            entry.notes.reserve(notes->size());
            int noteIndex = 0;
            for (const Json& n : *notes) {
                fault = n.is_object() ? EntryFault::None : EntryFault::NoteNotObject;
                IntMember id, appear;
                if (fault == EntryFault::None) {
                    id = FindInt(n, "id");
                    appear = FindInt(n, "appear");
                    fault = MemberFault(id.state, EntryFault::IdMissing);
                    if (fault == EntryFault::None) fault = MemberFault(appear.state, EntryFault::AppearMissing);
                }
                if (fault != EntryFault::None) { bad = {fault, index, noteIndex}; break; }
                entry.notes.push_back({id.value, appear.value});
                ++noteIndex;
            }
            // The break in the note loop leaves only that loop; this one stops the walk, so the
            // entry with the bad note is not stored and the first fault is the one reported.
            if (bad.fault != EntryFault::None) break;
            anyNotes = anyNotes || !entry.notes.empty();
            chart.tiles.push_back(std::move(entry));
            ++index;
        }
    }
    return CheckTop(chart, tickPerTile, tilesPresent, tilesArray, bad, anyNotes);
}

ChartParse ChartReader::FromJsonText(std::string_view text) {
    // UTF-8 comes first because the JSON reader relies on it, and syntax comes before shape, so a
    // text with several faults is reported by the earliest stage it fails.
    if (!IsValidUtf8(text)) return Fail(ChartFault::NotUtf8, "the decoded bytes are not UTF-8");
    ChartJsonReader reader(text);
    if (!reader.ReadDocument()) return Fail(ChartFault::NotJson, "the decoded text is not a JSON document");
    return reader.Check();
}

ChartParse ChartReader::Decode(std::string_view resourceText) {
    std::string why;
    auto bytes = Base64Decode(resourceText, &why);
    if (!bytes) return Fail(ChartFault::NotBase64, "the text is not Base64 (" + why + ")");
    // The decoded bytes live until this call returns, which is long enough: the resulting chart
    // holds its own copies and no views into them.
    return FromJsonText(*bytes);
}

ChartRead ChartReader::LayOut(const Chart& chart, const ChartLayoutInput& in) {
    ChartRead out;
    const int32_t T = chart.tickPerTile;
    if (T <= 0) {
        out.problem = {ChartFault::TickPerTileNotPositive, "\"tickPerTile\" must be positive", -1};
        return out;
    }
    const int32_t S = in.sizeNode;
    // Position units per tick. With a sizeNode of 300 and a tickPerTile of 240 it is 1.25, so tick
    // 480 lies at 600.
    const float x = static_cast<float>(S) / static_cast<float>(T);
    const int64_t step = in.scorePlusOneTap;
    // Lanes are drawn from the caller's generator when there is one, which makes a layout
    // repeatable, and otherwise from Random::Range. The reference keeps the chosen function usable
    // to the end of the method.
    const auto& range = in.range ? in.range : std::function<int(int, int)>([](int a, int b) { return Random::Range(a, b); });

    ChartLayout& L = out.layout;
    L.lstTiles.reserve(chart.tiles.size());
    int64_t totalScore = 0;
    int32_t xPosOld = in.xPosOld;
    bool prevDouble = false;
    int32_t k = 0;
    const size_t count = chart.tiles.size();

    for (size_t i = 0; i < count; ++i) {
        const ChartEntry& e = chart.tiles[i];
        // Counted before the test for notes, so an entry without notes adds a step to the total
        // although it makes no tile. Moving this line below the test would change the total of
        // such charts.
        totalScore += step;
        const int32_t yPos = TickToPos(x, e.start);
        int32_t length = TicksToLength(e.duration, S, T);
        // An entry skipped here leaves xPosOld and prevDouble alone, so the next tile is placed in
        // relation to the last one that was really made.
        if (e.notes.empty()) continue;

        std::vector<int32_t> lstKey, lstAppear;
        lstKey.reserve(e.notes.size());
        lstAppear.reserve(e.notes.size());
        int32_t lastDelay = 0;
        int steps = 0;
        bool fits = false;
        for (const ChartNote& n : e.notes) {
            int64_t m = TickToPos(x, n.appear);
            // A note position past the entry's own is taken as measured from the chart's start and
            // made relative; another is kept as it is. With 1.25 units per tick and yPos 600, an
            // appear of 600 gives 750 - 600 = 150, and an appear of 120 gives 150 directly.
            if (m > yPos) m -= yPos;
            // Delays under 5 units, negative ones included, count as no delay.
            const auto d = static_cast<int32_t>(m >= 5 ? m : 0);
            // Counts changes to a new delay other than 0. Delays of 0, 150, 150 make one step, 0,
            // 100, 200 make two, and a 0 in between does not reset lastDelay.
            if (d != 0 && d != lastDelay) {
                ++steps;
                // With a tile size of 300 the delay may be at most 150 and the length at most 305.
                // The sum is made in 64 bits so that a large size cannot overflow it.
                if (d <= S / 2 && length <= static_cast<int64_t>(S) + 5) fits = true;
                lastDelay = d;
            }
            lstKey.push_back(n.id);
            lstAppear.push_back(d);
        }

        bool isLong = false;
        // A tile is long from more than 5 units over the tile size, and then earns a second score
        // step.
        if (static_cast<int64_t>(length) > static_cast<int64_t>(S) + 5) {
            isLong = true;
            totalScore += step;
            if (i + 1 < count) {
                const int64_t nextY = TickToPos(x, chart.tiles[i + 1].start);
                // A long tile that ends less than a quarter tile before the next entry, or beyond
                // its start, is fitted to end exactly there. With size 300, yPos 600 and length
                // 600 the end is 1200: a next entry at 1250 stretches the length to 650, one at
                // 1100 cuts it to 500, and one at 1300 leaves it. The next entry counts even if it
                // has no notes.
                if (static_cast<int64_t>(yPos) + length > nextY - S / 4)
                    length = static_cast<int32_t>(nextY - yPos);
            }
        } else {
            // Other tiles get one tile size whatever their duration, including a length that came
            // out as zero or negative.
            length = S;
        }

        // One distinct delay that also fits makes a double tile. Since fitting demands a length of
        // at most S + 5, a tile is not both double and long, and an entry adds two steps at most.
        const bool isDouble = fits && steps == 1;
        if (isDouble) totalScore += step;

        int32_t xPos;
        int32_t xPosDouble = 0;
        if (isDouble) {
            // The two lanes lie 360 apart and neither is the previous one: after -270 they are -90
            // and 270. The default serves 270 and also a starting value that is none of the lanes.
            switch (xPosOld) {
                case -270: xPos = -90; xPosDouble = 270; break;
                case -90: xPos = -270; xPosDouble = 90; break;
                case 90: xPos = 270; xPosDouble = -90; break;
                default: xPos = 90; xPosDouble = -270; break;
            }
        } else if (prevDouble) {
            // The tile after a double goes to the neighbour of the double's first lane, which
            // avoids both of its lanes: after a double at -90 and 270 it takes -270.
            switch (xPosOld) {
                case -270: xPos = -90; break;
                case -90: xPos = -270; break;
                case 90: xPos = 270; break;
                default: xPos = 90; break;
            }
        } else if (i == 0) {
            // Applies when the chart's first entry makes a single tile; no lane is drawn for it.
            // If that entry has no notes, the first tile is drawn against in.xPosOld instead.
            xPos = arrPosX[2];
        } else {
            // Starting from the old lane makes the loop below draw at least once.
            xPos = xPosOld;
            // Drawn again until the lane changes; a generator that keeps repeating itself (only a scripted one can)
            // is not allowed to hang the game, so after many draws the next lane to the right is taken.
            for (int tries = 0; xPos == xPosOld; ++tries) {
                if (tries >= 256) {
                    for (size_t l = 0; l < arrPosX.size(); ++l)
                        if (arrPosX[l] != xPosOld) { xPos = arrPosX[l]; break; }
                    break;
                }
                const int r = range(0, 4);
                // The draw is clamped to 0 to 3, so a caller's generator that strays outside the
                // range cannot index past the lanes.
                xPos = arrPosX[static_cast<size_t>(r < 0 ? 0 : r > 3 ? 3 : r)];
            }
        }

        // For a double tile this remembers xPos and not xPosDouble; the lane tables above are
        // built on that.
        xPosOld = xPos;
        prevDouble = isDouble;
        L.lstTiles.emplace_back(xPos, yPos, length, std::move(lstKey), std::move(lstAppear), isDouble, xPosDouble, isLong);
        // Ends as the number of tiles made, but no more than numPool.
        if (k < in.numPool) ++k;
    }

    // A chart that passed CheckTop has at least one entry with notes, so this is for a chart built
    // in another way. It also protects the call to front() below.
    if (L.lstTiles.empty()) {
        out.problem = {ChartFault::NoNotes, "no entry of \"tiles\" has a note", -1};
        return out;
    }
    L.totalScore = static_cast<int32_t>(totalScore);
    L.totalNotes = static_cast<int32_t>(L.lstTiles.size());
    L.idNodeShowed = in.numPool;
    // The tile size minus the first tile's position, for example 300 - 600 = -300, subtracted in
    // 64 bits because the position can be as low as INT32_MIN.
    L.yPosFirts = static_cast<float>(static_cast<int64_t>(S) - L.lstTiles.front().yPos);
    L.xPosOld = xPosOld;
    L.poolTilesUsed = k;
    return out;
}

ChartRead ChartReader::ReadText(std::string_view text, std::string_view resourceName, const ChartLayoutInput& input) {
    ChartRead read;
    ChartParse parse = Decode(text);
    // Problems from decoding and from the layout end up in the same field, so the single test
    // below logs either of them, once.
    if (parse.Ok()) read = LayOut(parse.chart, input);
    else read.problem = std::move(parse.problem);
    if (!read.Ok())
        Log::Error("chart " + std::string(resourceName) + ": " + read.problem.reason + "; the level cannot be played");
    return read;
}

ChartRead ChartReader::Read(const Resources& resources, std::string_view singer, std::string_view nameLevel,
                            const ChartLayoutInput& input) {
    const std::string path = ResourcePath(singer, nameLevel);
    auto text = resources.LoadText(path);
    if (!text) {
        ChartRead read;
        // Logged here because this path returns before ReadText, which logs the other problems; a
        // failed read thus gives one message whichever way it fails.
        read.problem = {ChartFault::Missing, "no chart resource at this path", -1};
        Log::Error("chart " + path + ": " + read.problem.reason + "; the level cannot be played");
        return read;
    }
    return ReadText(*text, path, input);
}

Json ChartToJson(const Chart& chart) {
    // Made explicitly as an array so that a chart without entries still gives [] and not null,
    // which FromJson would refuse as not an array. The notes below follow the same rule.
    Json tiles = Json::array();
    for (const ChartEntry& e : chart.tiles) {
        Json notes = Json::array();
        // nlohmann-json turns a braced list into an object when each element is a pair that begins
        // with a string, so the names must stay first in their pairs. They are the names FromJson
        // looks up, and the two have to change together.
        for (const ChartNote& n : e.notes) notes.push_back({{"id", n.id}, {"appear", n.appear}});
        tiles.push_back({{"start", e.start}, {"duration", e.duration}, {"notes", std::move(notes)}});
    }
    return {{"bpm", chart.bpm}, {"tickPerTile", chart.tickPerTile}, {"author", chart.author}, {"tiles", std::move(tiles)}};
}

}  // namespace kf
