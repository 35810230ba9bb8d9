// The command line: /? /U /K /N /Q /S and a palette file, with - as well as /, in
// any case and order; options may follow each other without blanks (/K/Q).
// /R FILE PROGRAM ends the options: what follows PROGRAM is PROGRAM's.
#include "app/app.h"
#include "rt/rt.h"

namespace {

KOVA_STARTUP bool Blank(char c) { return c == ' ' || c == '\t'; }
KOVA_STARTUP bool Switch(char c) { return c == '/' || c == '-'; }

// The message with the word in it; exit code 2.
[[noreturn]] KOVA_STARTUP void Refuse(const MessageHead& message, const char* word, unsigned length) {
    // The word is counted, not zero-terminated, because it points into the middle of the tail. It
    // is cut at 200 characters to fit w; Formatted copies it into its own line buffer.
    ShortString<200> w;
    w.Length = uint8_t(length < 200 ? length : 200);
    memcpy(w.Chars, word, w.Length);
    HaltWithCode(Formatted(message, &w.Str()), ExitBadInput);
}

}  // namespace

// The cut at 255 knows nothing of the room dest was declared with, so the caller must bring a
// string with space for what is appended. With 250 characters in dest and 10 in src, 5 are copied.
KOVA_STARTUP void AppendString(CountedString& dest, const CountedString& src) {
    unsigned n = src.Length < 255u - dest.Length ? src.Length : 255u - dest.Length;
    memcpy(dest.Chars + dest.Length, src.Chars, n);
    dest.Length = uint8_t(dest.Length + n);
}

KOVA_STARTUP void ReadCommandLine(StartupOptions& options) {
    // Everything starts as not given: the empty names mean none, and ArgumentsLength must be 0
    // because the /R branch counts up from it.
    memset(&options, 0, sizeof options);
    char tail[128];
    uint16_t psp = PspSegment();
    unsigned length = PeekByte(psp, 0x80);
    // The PSP has 127 bytes of text behind the length byte, so the zero below lands at tail[127]
    // at the latest.
    if (length > 127) length = 127;
    for (unsigned i = 0; i < length; ++i) tail[i] = char(PeekByte(psp, uint16_t(0x81 + i)));
    tail[length] = 0;

    unsigned i = 0;
    for (;;) {
        while (i < length && Blank(tail[i])) ++i;
        if (i >= length || tail[i] == '\r') {
            // Checked only at the end of the tail, since /S may come before or after the options
            // it excludes.
            if (options.Save && (options.Keep || options.Unload || options.NoWindow || options.Run))
                HaltWithCode(Text(SaveAlone), ExitBadInput);
            return;
        }
        unsigned start = i;
        // A name in quotes, as later shells write one: the quotes are not
        // part of it.
        bool quoted = tail[i] == '"';
        // A missing closing quote lets the name run to the end of the tail. A quoted word is taken
        // as a file even when it begins with a switch character.
        if (quoted) {
            start = ++i;
            while (i < length && tail[i] != '"' && tail[i] != '\r') ++i;
        } else {
            while (i < length && !Blank(tail[i]) && tail[i] != '\r') ++i;
        }
        const char* word = tail + start;
        unsigned n = i - start;
        if (quoted && i < length && tail[i] == '"') ++i;
        if (quoted || !Switch(word[0])) {
            if (options.File[0]) Refuse(TwoFiles, word, n);
            if (n >= sizeof options.File) Refuse(LongPathMessage, word, n);
            memcpy(options.File, word, n);
            options.File[n] = 0;
            continue;
        }
        // Options one after the other: a switch character and one letter each.
        for (unsigned k = 0; k < n; k += 2) {
            char letter = k + 1 < n ? char(word[k + 1] | 0x20) : 0;
            // The character after the letter must be another switch or the word's end: /K/Q passes
            // as two options, while /KQ is refused whole. A lone switch character gets letter 0
            // and is refused too.
            bool known = Switch(word[k]) && (k + 2 >= n || Switch(word[k + 2]));
            if (known && letter == '?')
                options.Help = true;
            else if (known && letter == 'u')
                options.Unload = true;
            else if (known && letter == 'k')
                options.Keep = true;
            else if (known && letter == 'n')
                options.NoWindow = true;
            else if (known && letter == 'q')
                options.Quiet = true;
            else if (known && letter == 'r')
                options.Run = true;
            else if (known && letter == 's')
                options.Save = true;
            else
                Refuse(UnknownOption, word + k, n - k);
        }
        // Tested after the whole word, so /R/Q works and /R/K is refused. This branch returns
        // without reaching the /S check above, so Save is tested here as well.
        if (options.Run) {
            if (options.Unload || options.Keep || options.NoWindow || options.Save || options.File[0])
                Refuse(RunAlone, word, n);
            // FILE, PROGRAM, and the rest as it stands.
            char* words[2] = {options.File, options.Program};
            for (char* to : words) {
                while (i < length && Blank(tail[i])) ++i;
                start = i;
                while (i < length && !Blank(tail[i]) && tail[i] != '\r') ++i;
                // One limit serves both names and leaves room for the zero. A missing word gives
                // an empty string, not a refusal.
                if (i - start >= PathRoom) Refuse(LongPathMessage, tail + start, i - start);
                memcpy(to, tail + start, i - start);
                to[i - start] = 0;
            }
            while (i < length && tail[i] != '\r') options.Arguments[options.ArgumentsLength++] = tail[i++];
            return;
        }
    }
}

// Text and Formatted return the same buffer each time, so each line is written before the next is
// fetched.
KOVA_STARTUP void WriteUsage() {
    WriteStringLine(Output, Formatted(BannerMessage, &VersionText.Str()));
    WriteStringLine(Output, Text(Usage0));
    WriteStringLine(Output, Text(UsageR));
    WriteStringLine(Output, Text(Usage1));
    WriteStringLine(Output, Text(Usage2));
    WriteStringLine(Output, Text(UsageN));
    WriteStringLine(Output, Text(UsageS));
    WriteStringLine(Output, Text(Usage3));
    WriteStringLine(Output, Text(Usage4));
    WriteStringLine(Output, Text(UsageR1));
    WriteStringLine(Output, Text(Usage5));
    WriteStringLine(Output, Text(UsageF1));
    WriteStringLine(Output, Text(UsageF2));
    WriteStringLine(Output, Text(UsageF3));
    WriteStringLine(Output, Text(Usage6));
}
