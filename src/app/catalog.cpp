// The start-up's messages in the user's language: a catalog file KOVA.LL
// (LL the first two letters of LANG) of lines "set.number:text", '#'
// comment lines, CR LF or LF line ends, up to a Ctrl-Z; the text knows the
// escapes \n (a new line), \t and \\. It is read once, in one DOS read, into
// the free memory above the start-up's stack, and its good lines are kept
// there as records (set, number, counted text) in place of the file's bytes.
// A message without a good line, or whose line has other placeholders than
// its English, is written in English. Start-up only: nothing stays resident.
#include "app/app.h"
#include "rt/rt.h"

extern "C" char __startup_end[];

namespace {

// The most of a catalog that is read; what lies beyond is not looked at.
constexpr uint16_t CatalogRoom = 16384;
// A message's text after its escapes: two screen lines.
constexpr unsigned CatalogTextRoom = 160;

KOVA_STARTUP_VARIABLE uint16_t StoreUsed;
KOVA_STARTUP_VARIABLE ShortString<255> Line;

KOVA_STARTUP uint8_t* Store() { return reinterpret_cast<uint8_t*>(__startup_end); }

// A number of a line's key, 1 to 255; `at` moves past its digits.
KOVA_STARTUP unsigned KeyNumber(const uint8_t* b, unsigned& at, unsigned end) {
    unsigned v = 0, digits = 0;
    while (at < end && b[at] >= '0' && b[at] <= '9' && digits < 4) {
        v = v * 10 + unsigned(b[at++] - '0');
        ++digits;
    }
    return digits && v <= 255 ? v : 0;
}

// The catalog's bytes [0, end) turned into records from offset 0 on; every
// record is shorter than the line it comes from.
KOVA_STARTUP uint16_t KeepGoodLines(uint8_t* b, unsigned end) {
    unsigned w = 0;
    for (unsigned r = 0; r < end;) {
        unsigned stop = r;
        while (stop < end && b[stop] != '\n') ++stop;
        unsigned next = stop + 1;
        if (stop > r && b[stop - 1] == '\r') --stop;
        unsigned at = r;
        unsigned set = KeyNumber(b, at, stop);
        bool good = set && at < stop && b[at++] == '.';
        unsigned number = good ? KeyNumber(b, at, stop) : 0;
        good = number && at < stop && b[at++] == ':';
        unsigned n = 0;
        uint8_t* text = b + w + 3;
        while (good && at < stop) {
            uint8_t c = b[at++];
            if (c == '\\') {
                c = at < stop ? b[at++] : 0;
                if (c == 'n') {
                    text[n++] = '\r';
                    c = '\n';
                } else if (c == 't') {
                    c = '\t';
                } else if (c != '\\') {
                    good = false;
                }
            } else if (c < 0x20 && c != '\t') {
                good = false;  // no control character but the tab
            }
            text[n++] = c;
            if (n > CatalogTextRoom) good = false;
        }
        // An empty text is a message not yet translated.
        if (good && n) {
            b[w] = uint8_t(set);
            b[w + 1] = uint8_t(number);
            b[w + 2] = uint8_t(n);
            w += 3 + n;
        }
        r = next;
    }
    return uint16_t(w);
}

// Opens folder (n characters; a separator put behind it where it needs one),
// then `sub`, then KOVA.LL; true when it opened, and then it is read.
KOVA_STARTUP bool ReadFrom(const char* folder, unsigned n, const CountedString* sub, const char* language) {
    char path[PathRoom];
    unsigned k = 0;
    if (n + (sub ? sub->Length : 0) + CatalogName.Length + 4 > PathRoom) return false;
    for (unsigned i = 0; i < n; ++i) path[k++] = folder[i];
    if (k && path[k - 1] != '\\' && path[k - 1] != '/' && path[k - 1] != ':') path[k++] = '\\';
    for (unsigned i = 0; sub && i < sub->Length; ++i) path[k++] = sub->Chars[i];
    memcpy(path + k, CatalogName.Chars, CatalogName.Length);
    k += CatalogName.Length;
    path[k++] = language[0];
    path[k++] = language[1];
    path[k] = 0;
    bool failed;
    uint16_t handle = DosCall(0x3D00, 0, 0, path, failed);
    if (failed) return false;
    // The room: above the start-up's stack, within the program's block and
    // its segment.
    uint32_t top = MemoryBlockBytes(PspSegment());
    if (top > 0x10000) top = 0x10000;
    uint32_t at = uintptr_t(__startup_end);
    uint16_t room = uint16_t(top > at + CatalogRoom ? CatalogRoom : top > at ? top - at : 0);
    uint16_t got = DosCall(0x3F00, handle, room, Store(), failed);
    bool unread = failed || !room;
    DosCall(0x3E00, handle, 0, nullptr, failed);
    // A catalog that cannot be read gives English, as one not there.
    if (unread) return true;
    unsigned end = 0;
    while (end < got && Store()[end] != 0x1A) ++end;
    // Cut short by the room: its last line may be cut too.
    if (end == room)
        while (end && Store()[end - 1] != '\n') --end;
    StoreUsed = KeepGoodLines(Store(), end);
    return true;
}

// The placeholder letters of a text in order: the next one from `at` on,
// 0 at the end ("%%" is none).
KOVA_STARTUP uint8_t NextPlaceholder(const CountedString& s, unsigned& at) {
    while (at < s.Length) {
        if (s.Chars[at++] != '%') continue;
        uint8_t c = at < s.Length ? uint8_t(s.Chars[at++]) : uint8_t('%' + 1);
        if (c != '%') return c;
    }
    return 0;
}

KOVA_STARTUP bool SamePlaceholders(const CountedString& a, const CountedString& b) {
    unsigned i = 0, j = 0;
    for (;;) {
        uint8_t c = NextPlaceholder(a, i);
        if (c != NextPlaceholder(b, j)) return false;
        if (!c) return true;
    }
}

// The catalog's text for the message when it has a good one, else the
// English; placeholders not yet filled in.
KOVA_STARTUP const CountedString& Pattern(const MessageHead& message) {
    const CountedString& english = *reinterpret_cast<const CountedString*>(&message + 1);
    const uint8_t* b = Store();
    for (unsigned at = 0; at < StoreUsed; at += 3u + b[at + 2])
        if (b[at] == message.Set && b[at + 1] == message.Number) {
            const CountedString& found = *reinterpret_cast<const CountedString*>(b + at + 2);
            return SamePlaceholders(found, english) ? found : english;
        }
    return english;
}

}  // namespace

KOVA_STARTUP void ReadCatalog() {
    StoreUsed = 0;
    if (StartupDosVersion() < 0x0200) return;
    uint16_t env = PeekWord(PspSegment(), 0x2C);
    char value[128];
    if (!EnvironmentValue(env, LangName.Str(), value, sizeof value)) return;
    char language[2];
    for (unsigned i = 0; i < 2; ++i) {
        char c = value[i] >= 'a' && value[i] <= 'z' ? char(value[i] - 32) : value[i];
        if (c < 'A' || c > 'Z') return;
        language[i] = c;
    }
    if (EnvironmentValue(env, NlsPathName.Str(), value, sizeof value))
        for (unsigned i = 0, start = 0;; ++i)
            if (value[i] == ';' || !value[i]) {
                if (i > start && ReadFrom(value + start, i - start, nullptr, language)) return;
                if (!value[i]) break;
                start = i + 1;
            }
    // Beside KOVA.COM, from DOS 3.0 on; before, in the current folder.
    ShortString<127> own;
    unsigned n = 0;
    if (StartupDosVersion() >= 0x0300 && EnvironmentProgramPath(env, own.Str(), uint8_t(sizeof own.Chars)))
        for (unsigned i = 0; i < own.Length; ++i)
            if (own.Chars[i] == '\\' || own.Chars[i] == '/' || own.Chars[i] == ':') n = i + 1;
    if (!ReadFrom(own.Chars, n, &NlsFolder.Str(), language)) ReadFrom(own.Chars, n, nullptr, language);
}

KOVA_STARTUP uintptr_t CatalogEnd() { return uintptr_t(__startup_end) + StoreUsed; }

KOVA_STARTUP const CountedString& Text(const MessageHead& message) { return Formatted(message, nullptr); }

KOVA_STARTUP const CountedString& Formatted(const MessageHead& message, const CountedString* a, const CountedString* b,
                                            const CountedString* c, const CountedString* d) {
    const CountedString& pattern = Pattern(message);
    const CountedString* args[4] = {a, b, c, d};
    unsigned next = 0;
    CountedString& out = Line.Str();
    out.Length = 0;
    for (unsigned i = 0; i < pattern.Length; ++i) {
        char ch = pattern.Chars[i];
        if (ch == '%' && i + 1 < pattern.Length) {
            char p = pattern.Chars[++i];
            if (p != '%') {
                if (next < 4 && args[next]) AppendString(out, *args[next]);
                ++next;
                continue;
            }
        }
        if (out.Length < 255) out.Chars[out.Length++] = ch;
    }
    return out;
}
