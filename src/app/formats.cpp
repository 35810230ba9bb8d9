// Palette files as people share them, told apart by their content: KOVA's
// own "R G B" lines (0 to 63), hex lists (#RRGGBB, 8 bits a component),
// JASC-PAL (R G B lines of 0 to 255) and binary palettes (48 bytes, 0 to 63).
// Read at start-up only. 8-bit values become the DAC's 6 bits to the nearest.
// A refusal names the file, the line (or byte offset) and what is wrong, in
// the words of the web page's readers, which read the same files alike.
#include "app/app.h"
#include "rt/rt.h"

namespace {

enum Format : uint8_t { FormatOwn, FormatHex, FormatJasc, FormatBinary };

constexpr unsigned Kept = 12;  // characters of a word a message shows

// A word as read: its first characters, its length, and what it can be.
struct Word {
    char Text[Kept];
    uint8_t KeptLength;
    uint8_t Length;  // capped at 255
    bool Digits;  // 0 to 9 only
    uint16_t Number;  // its value, held at 1000 once above
};

struct Parse {
    const CountedString* Name;
    PaletteSettings* Out;
    Format Kind;
    bool Detecting;  // the first pass: only the first colour word is looked at
    Format Found;
    bool Decided;
    uint32_t Line;  // 0: no line to name
    uint8_t Count;  // colours complete
    uint8_t Values;  // values on this line so far
    uint16_t Value[3];
    uint8_t LineWords;  // words ended on this line
    bool InComment;
    bool SkipLine;  // a '#' comment line of a hex list: nothing on it counts
    bool LineBlank;  // only blanks so far on this line
    bool HashFirst;  // the line's first word starts with '#' after blanks only
    uint8_t Extra;  // 1 a blink line, 2 a border line
    bool Done;  // all that is wanted has been read
    uint8_t Header;  // JASC-PAL: header lines read
    Word Text;  // a JASC-PAL header line's text, blanks around it aside
    uint8_t Pending;  // blanks read after it, kept if more text follows
    Word W;  // the word being read
    Word Second;  // a blink or border line's value
    Word Jasc[3];  // a JASC-PAL line's first three words
};

// Off the start-up stack, which KOVA /R's run of a program shares: the parse.
KOVA_STARTUP_VARIABLE Parse TheParse;

KOVA_STARTUP void NumberText(uint32_t v, ShortString<12>& out) { NumberToText(int32_t(v), 0, out.Str()); }

[[noreturn]] KOVA_STARTUP void Refuse(const CountedString& line) { HaltWithCode(line, ExitBadInput); }

// "NAME line N: ...", with the word read (cut when long) and then `more`
// where the message has them.
[[noreturn]] KOVA_STARTUP void Fail(Parse& p, const MessageHead& message, const Word* w = nullptr,
                                    const CountedString* more = nullptr) {
    ShortString<12> line;
    NumberText(p.Line, line);
    ShortString<Kept + 2> word;
    word.Length = 0;
    if (w) {
        memcpy(word.Chars, w->Text, w->KeptLength);
        word.Length = w->KeptLength;
        if (w->Length > w->KeptLength) AppendString(word.Str(), Dots.Str());
    }
    Refuse(Formatted(message, p.Name, &line.Str(), w ? &word.Str() : more, more));
}

// "NAME line N: only K values, 3 wanted": one value, one colour, in the
// singular.
[[noreturn]] KOVA_STARTUP void FailOnly(Parse& p, unsigned k, const MessageHead& one, const MessageHead& more) {
    ShortString<12> count;
    NumberText(k, count);
    Fail(p, k == 1 ? one : more, nullptr, &count.Str());
}

KOVA_STARTUP bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
KOVA_STARTUP char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
KOVA_STARTUP bool Letter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }
KOVA_STARTUP int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (Upper(c) >= 'A' && Upper(c) <= 'F') return Upper(c) - 'A' + 10;
    return -1;
}

// The word is `key` (upper case), in any case.
KOVA_STARTUP bool Is(const Word& w, const CountedString& key) {
    if (w.Length != key.Length) return false;
    for (unsigned i = 0; i < key.Length; ++i)
        if (Upper(w.Text[i]) != key.Chars[i]) return false;
    return true;
}

// #RRGGBB or RRGGBB.
KOVA_STARTUP bool IsHexColour(const Word& w) {
    unsigned from = w.Length == 7 && w.Text[0] == '#' ? 1 : 0;
    if (w.Length != from + 6) return false;
    for (unsigned i = from; i < w.Length; ++i)
        if (HexDigit(w.Text[i]) < 0) return false;
    return true;
}

// 8 bits to the DAC's 6, to the nearest.
KOVA_STARTUP uint8_t SixBits(unsigned v) { return uint8_t((v * 63 + 127) / 255); }

KOVA_STARTUP void AddColour(Parse& p, unsigned r, unsigned g, unsigned b) {
    p.Out->Colours[p.Count++] = DacColour{uint8_t(r), uint8_t(g), uint8_t(b)};
}

// A value of KOVA's own format or of JASC-PAL: digits, at most `top`; JASC-PAL
// also refuses more than 12 digits.
KOVA_STARTUP uint16_t Value(Parse& p, const Word& w, unsigned top, const CountedString& topText) {
    if (!w.Digits) Fail(p, NotANumber, &w, &topText);
    if (w.Number > top || (p.Kind == FormatJasc && w.Length > Kept)) Fail(p, MoreThan, &w, &topText);
    return w.Number;
}

// A word of the hex list or of KOVA's own format has ended.
KOVA_STARTUP void TextWord(Parse& p, Word& w) {
    bool first = p.LineWords++ == 0;
    if (first) {
        // '#' at the start of a hex list's line opens a comment, unless six
        // letters or digits follow it: a colour, or a mistyped one.
        if (p.Kind == FormatHex && p.HashFirst) {
            bool colour = w.Length == 7;
            for (unsigned i = 1; i < w.Length && colour; ++i) colour = HexDigit(w.Text[i]) >= 0 || Letter(w.Text[i]);
            if (!colour) {
                p.InComment = p.SkipLine = true;
                return;
            }
        }
        bool maybeExtra = p.Kind == FormatHex
                              ? Letter(w.Text[0]) && w.Length > 1 && Letter(w.Text[1]) && !IsHexColour(w)
                              : Letter(w.Text[0]);
        if (maybeExtra && (Is(w, BlinkKey.Str()) || Is(w, BorderKey.Str()))) {
            if (p.Detecting) {
                p.InComment = true;  // not a colour word: the next line decides
                return;
            }
            p.Extra = Is(w, BlinkKey.Str()) ? 1 : 2;
            return;
        }
        if (p.Detecting) {
            p.Found = IsHexColour(w) ? FormatHex : FormatOwn;
            p.Decided = true;
            return;
        }
    }
    if (p.Extra) {
        if (p.LineWords == 2) p.Second = w;
        return;
    }
    if (p.Kind == FormatHex) {
        if (!IsHexColour(w)) Fail(p, NotAColour, &w);
        if (p.Count == ColourCount) Fail(p, TooManyColours);
        unsigned at = w.Length - 6;
        uint8_t c[3];
        for (unsigned k = 0; k < 3; ++k)
            c[k] = SixBits(unsigned(HexDigit(w.Text[at + 2 * k]) * 16 + HexDigit(w.Text[at + 2 * k + 1])));
        AddColour(p, c[0], c[1], c[2]);
        return;
    }
    if (p.Count == ColourCount) Fail(p, TooManyColours);
    if (p.Values == 3) Fail(p, TooManyNumbers);
    p.Value[p.Values++] = Value(p, w, 63, Top63.Str());
}

KOVA_STARTUP void TextLine(Parse& p) {
    if (p.Extra == 1) {
        if (p.LineWords != 2 || !(Is(p.Second, OnKey.Str()) || Is(p.Second, OffKey.Str()))) Fail(p, BlinkWants);
        p.Out->Blink = Is(p.Second, OnKey.Str()) ? 1 : 0;
    } else if (p.Extra == 2) {
        if (p.LineWords != 2 || !p.Second.Digits || p.Second.Length > 2 || p.Second.Number > 15) Fail(p, BorderWants);
        p.Out->Border = uint8_t(p.Second.Number);
    } else if (p.Values) {
        if (p.Values < 3) FailOnly(p, p.Values, OnlyOneValue, OnlyValues);
        AddColour(p, p.Value[0], p.Value[1], p.Value[2]);
    }
    p.Values = 0;
}

// A JASC-PAL line has ended: the header's three lines, then the colours.
KOVA_STARTUP void JascLine(Parse& p) {
    unsigned n = p.LineWords < 3 ? p.LineWords : 3;
    if (p.Header < 3) {
        ++p.Header;
        // A header line is one word; the message shows the line's text.
        const Word& shown = p.Text;
        if (p.Header == 1) {
            if (p.LineWords != 1 || !Is(shown, JascKey.Str())) Fail(p, JascWanted);
        } else if (p.Header == 2) {
            if (p.LineWords != 1 || !Is(shown, VersionKey.Str())) {
                if (!n) Fail(p, NoVersion);
                Fail(p, NotVersion, &shown);
            }
        } else {
            if (p.LineWords != 1 || !shown.Digits) {
                if (!n) Fail(p, NoCount);
                Fail(p, NotACount, &shown);
            }
            if (shown.Number < ColourCount) FailOnly(p, shown.Number, OnlyOneColour, OnlyColours);
        }
        return;
    }
    if (!p.LineWords) return;
    if (p.LineWords > 3) Fail(p, TooManyNumbers);
    uint16_t v[3];
    for (unsigned i = 0; i < n; ++i) v[i] = Value(p, p.Jasc[i], 255, Top255.Str());
    if (n < 3) FailOnly(p, n, OnlyOneValue, OnlyValues);
    AddColour(p, SixBits(v[0]), SixBits(v[1]), SixBits(v[2]));
    if (p.Count == ColourCount) p.Done = true;  // the first 16 of more
}

KOVA_STARTUP void EndWord(Parse& p) {
    if (!p.W.Length) return;
    Word w = p.W;
    p.W.Length = 0;
    if (p.Kind == FormatJasc) {
        if (p.LineWords < 3) p.Jasc[p.LineWords] = w;
        if (p.LineWords < 255) ++p.LineWords;
    } else {
        TextWord(p, w);
    }
    if (p.Decided) p.Done = true;
}

KOVA_STARTUP void EndLine(Parse& p) {
    EndWord(p);
    if (!p.Detecting) {
        if (p.Kind == FormatJasc)
            JascLine(p);
        else if (!p.SkipLine)
            TextLine(p);
    }
    p.InComment = p.SkipLine = false;
    p.LineBlank = true;
    p.HashFirst = false;
    p.LineWords = 0;
    p.Extra = 0;
    p.Text.Length = p.Text.KeptLength = 0;
    p.Pending = 0;
}

KOVA_STARTUP void AddChar(Word& w, char c) {
    if (w.Length == 0) {
        w.KeptLength = 0;
        w.Number = 0;
        w.Digits = true;
    }
    if (w.KeptLength < Kept) w.Text[w.KeptLength++] = c;
    if (w.Length < 255) ++w.Length;
    if (c < '0' || c > '9') w.Digits = false;
    unsigned v = w.Number * 10u + unsigned(c - '0');
    w.Number = uint16_t(v > 1000 ? 1000 : v);
}

// One character of a text format.
KOVA_STARTUP void Take(Parse& p, char c) {
    bool jasc = p.Kind == FormatJasc;
    if (jasc && p.Header < 3 && c != '\n') {
        if (Blank(c)) {
            if (p.Text.Length) ++p.Pending;
        } else {
            for (; p.Pending; --p.Pending) AddChar(p.Text, ' ');
            AddChar(p.Text, c);
        }
    }
    if (c == '\x1A' && !jasc) {
        p.Done = true;
    } else if (c == '\n') {
        EndLine(p);
        if (!p.Done) ++p.Line;
    } else if (p.InComment) {
    } else if (Blank(c) || (c == ',' && p.Kind == FormatHex)) {
        if (c == ',') p.LineBlank = false;
        EndWord(p);
    } else if (c == ';' && !jasc) {
        EndWord(p);
        p.InComment = true;
    } else {
        if (p.LineBlank && c == '#') p.HashFirst = true;
        p.LineBlank = false;
        AddChar(p.W, c);
    }
}

// The file, a buffer at a time.
struct Reader {
    uint16_t Handle;
    uint16_t At, Got;
    uint32_t Offset;  // of the next byte
    bool End;
    const CountedString* Name;
    uint8_t Buffer[128];
};

KOVA_STARTUP_VARIABLE Reader TheReader;

KOVA_STARTUP void CloseFile(Reader& r) {
    bool failed;
    DosCall(0x3E00, r.Handle, 0, nullptr, failed);
}

[[noreturn]] KOVA_STARTUP void Unreadable(Reader& r) {
    CloseFile(r);
    Refuse(Formatted(CannotRead, r.Name));
}

// The next byte, or -1 at the end.
KOVA_STARTUP int Next(Reader& r) {
    if (r.At == r.Got) {
        if (r.End) return -1;
        bool failed;
        r.Got = DosCall(0x3F00, r.Handle, sizeof r.Buffer, r.Buffer, failed);
        if (failed) Unreadable(r);
        r.At = 0;
        if (r.Got == 0) {
            r.End = true;
            return -1;
        }
    }
    ++r.Offset;
    return r.Buffer[r.At++];
}

KOVA_STARTUP void Rewind(Reader& r) {
    bool failed;
    DosCall(0x4200, r.Handle, 0, nullptr, failed);
    if (failed) Unreadable(r);
    r.At = r.Got = 0;
    r.Offset = 0;
    r.End = false;
}

// The UTF-8 byte-order mark at the start is skipped; false at the end.
KOVA_STARTUP void SkipMark(Reader& r) {
    if (Next(r) == 0xEF && Next(r) == 0xBB && Next(r) == 0xBF) return;
    Rewind(r);
}

// The first pass: what the content says the format is.
KOVA_STARTUP Format Detect(Reader& r, PaletteSettings& scratch) {
    uint32_t size = 0;
    bool control = false;
    for (int c; (c = Next(r)) >= 0;) {
        ++size;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1A) control = true;
    }
    Rewind(r);
    SkipMark(r);
    // "JASC-PAL" first, blanks and line ends aside, then a blank or the end.
    int c;
    do c = Next(r);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    unsigned matched = 0;
    while (matched < JascKey.Length && c >= 0 && Upper(char(c)) == JascKey.Chars[matched]) {
        ++matched;
        c = Next(r);
    }
    if (matched == JascKey.Length && (c < 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n')) return FormatJasc;
    if (size == 48 || control) return FormatBinary;
    // The first colour word tells a hex list from R G B lines.
    Rewind(r);
    SkipMark(r);
    Parse& p = TheParse;
    p = Parse{};
    p.Out = &scratch;
    p.Kind = FormatHex;
    p.Detecting = true;
    p.LineBlank = true;
    p.Found = FormatOwn;
    while (!p.Done && (c = Next(r)) >= 0) Take(p, char(c));
    EndWord(p);
    return p.Found;
}

KOVA_STARTUP void ReadBinary(Reader& r, PaletteSettings& out) {
    uint32_t size = 0;
    while (Next(r) >= 0) ++size;
    if (size != 3 * ColourCount) {
        CloseFile(r);
        ShortString<12> bytes;
        NumberText(size, bytes);
        Refuse(Formatted(BinaryBytes, r.Name, &bytes.Str()));
    }
    Rewind(r);
    uint8_t* bytes = &out.Colours[0].Red;
    for (uint16_t i = 0; i < 3 * ColourCount; ++i) {
        int c = Next(r);
        if (c > 63) {
            CloseFile(r);
            ShortString<12> offset, value;
            NumberText(i, offset);
            NumberText(unsigned(c), value);
            Refuse(Formatted(OffsetMoreThan, r.Name, &offset.Str(), &value.Str()));
        }
        bytes[i] = uint8_t(c);
    }
}

}  // namespace

KOVA_STARTUP bool LoadPalette(const char* path, const CountedString& shownName, bool mustExist,
                              PaletteSettings& palette) {
    Reader& r = TheReader;
    r = Reader{};
    r.Name = &shownName;
    bool failed;
    uint16_t handle = DosCall(0x3D00, 0, 0, path, failed);
    if (failed) {
        // Not there (or its folder not there): only a named file must be.
        if ((handle == 2 || handle == 3) && !mustExist) return false;
        if (handle == 2 || handle == 3) Refuse(Formatted(NotFound, &shownName));
        Refuse(Formatted(CannotRead, &shownName));
    }
    r.Handle = handle;
    // A device (NUL, CON, PRN, AUX, ...) would be read for ever, or wait for
    // typed input: DOS says what the name opened is before anything is read.
    RegisterBlock q{};
    q.AX = 0x4400;
    q.BX = handle;
    CallDos(q);
    if (!(q.Flags & CarryFlag) && (q.DX & 0x80)) {
        CloseFile(r);
        Refuse(Formatted(IsADevice, &shownName));
    }

    // Nothing is changed until the whole file is read: a refusal halts
    // before `palette` is written.
    PaletteSettings read;
    read.Blink = read.Border = Unsaid;
    Format kind = Detect(r, read);
    Rewind(r);
    if (kind == FormatBinary) {
        ReadBinary(r, read);
    } else {
        SkipMark(r);
        Parse& p = TheParse;
        p = Parse{};
        p.Name = &shownName;
        p.Out = &read;
        p.Kind = kind;
        p.Line = 1;
        p.LineBlank = true;
        for (int c; !p.Done && (c = Next(r)) >= 0;) Take(p, char(c));
        if (!p.Done || kind != FormatJasc) EndLine(p);
        // A JASC-PAL header cut short: its missing lines are empty.
        while (kind == FormatJasc && p.Header < 3) {
            ++p.Line;
            EndLine(p);
        }
        if (p.Count < ColourCount) FailOnly(p, p.Count, OnlyOneColour, OnlyColours);
    }
    CloseFile(r);
    palette = read;
    return true;
}

KOVA_STARTUP void ApplyExtras(const PaletteSettings& palette) {
    if (palette.Blink != Unsaid) BiosCall(0x1003, palette.Blink);
    // The border shows colour N as the text does: the overscan register
    // names the DAC register of colour N's palette register.
    if (palette.Border != Unsaid) BiosCall(0x1001, uint16_t(BiosCall(0x1007, palette.Border).BH << 8));
}
