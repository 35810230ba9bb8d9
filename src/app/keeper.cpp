// KOVA /K /N: the colour keeper's start-up, and its unload by a later copy.
// The keeper (app/keeper.asm) stays resident alone in the end of the PSP:
// none of the manager's vectors, no pop-up, no window.
#include "app/app.h"
#include "rt/rt.h"

// In app/keeper.asm: the image in the start-up's data, and the addresses of
// its parts once copied into a PSP (absolute symbols).
extern "C" {
extern uint8_t KeeperImage[];
extern char KeeperImageSize[], KeeperRecord[], KeeperInt10[], KeeperInt16[], KeeperPrevInt10[], KeeperPrevInt16[],
    KeeperExtras[];
[[noreturn]] KOVA_STACK_ARGS void KeeperGoResident(uint32_t paragraphs);
}

namespace {

// Word by word: the resident code's out-of-line PeekFar and PokeFar must
// stay the resident objects' own.
KOVA_STARTUP FarPointer FarAt(uint16_t seg, uint16_t off) {
    return FarPointer{PeekWord(seg, off), PeekWord(seg, uint16_t(off + 2))};
}
KOVA_STARTUP void SetFarAt(uint16_t seg, uint16_t off, FarPointer p) {
    PokeWord(seg, off, p.Offset);
    PokeWord(seg, uint16_t(off + 2), p.Segment);
}

KOVA_STARTUP uint16_t At(const char* symbol) { return uint16_t(uintptr_t(symbol)); }
// A copy address's place in the image.
KOVA_STARTUP uint8_t* InImage(const char* symbol) { return KeeperImage + (At(symbol) - KeeperOrigin); }

}  // namespace

KOVA_STARTUP void StartKeeper(const StartupOptions& options, bool haveColours, const PaletteSettings& settings) {
    if (BiosCall(0x1A00).AL != 0x1A) HaltWithMessage(Text(NoDacMessage));
    if (haveColours) {
        ApplyColours(settings.Colours);
        ApplyExtras(settings);
        memcpy(InImage(KeeperColours), settings.Colours, sizeof settings.Colours);
        InImage(KeeperExtras)[0] = settings.Blink;
        InImage(KeeperExtras)[1] = settings.Border;
    } else {
        ReadPalette();
        memcpy(InImage(KeeperColours), CurrentColours, sizeof CurrentColours);
    }

    const uint16_t psp = PspSegment();
    ModuleRecord& record = *reinterpret_cast<ModuleRecord*>(InImage(KeeperRecord));
    record.Name.Segment = psp;
    record.ServiceEntry.Segment = psp;
    GetVector(0x10, *reinterpret_cast<FarPointer*>(InImage(KeeperPrevInt10)));
    GetVector(0x16, *reinterpret_cast<FarPointer*>(InImage(KeeperPrevInt16)));
    // Another module may answer the query: the keeper comes after it.
    RegisterBlock r{};
    r.AX = ModuleQueryWord;
    CallInterrupt(0x16, r);
    if (r.AX == uint16_t(~ModuleQueryWord)) {
        record.Older = FarPointer{r.DI, r.ES};
        SetFarAt(r.ES, uint16_t(r.DI + __builtin_offsetof(ModuleRecord, Newer)), FarPointer{At(KeeperRecord), psp});
    }

    const uint16_t paragraphs = uint16_t((KeeperOrigin + At(KeeperImageSize) + 15) / 16);
    if (!options.Quiet) {
        WriteBanner();
        ShortString<12> bytes;
        NumberToText(int32_t(paragraphs) * 16, 0, bytes.Str());
        WriteStringLine(Output, Formatted(KeeperLoadedMessage, &bytes.Str()));
    }

    // The machine as the program found it but for the keeper's two vectors.
    SetVector(0x1B, Console.SavedBreakVector);
    for (uint8_t n : StartupVectorNumbers) SetVector(n, StartupVector(n));
    GiveBackEnvironment();
    KeeperGoResident(paragraphs);
}

KOVA_STARTUP bool UnloadKeeper(FarPointer entry) {
    const uint16_t seg = entry.Segment;
    FarPointer int10, int16;
    GetVector(0x10, int10);
    GetVector(0x16, int16);
    if (!SameFar(int10, FarPointer{At(KeeperInt10), seg}) || !SameFar(int16, FarPointer{At(KeeperInt16), seg}))
        return false;
    SetVector(0x10, FarAt(seg, At(KeeperPrevInt10)));
    SetVector(0x16, FarAt(seg, At(KeeperPrevInt16)));
    const uint16_t at = At(KeeperRecord);
    FarPointer older = FarAt(seg, uint16_t(at + __builtin_offsetof(ModuleRecord, Older)));
    FarPointer newer = FarAt(seg, uint16_t(at + __builtin_offsetof(ModuleRecord, Newer)));
    if (!IsNil(older)) SetFarAt(older.Segment, uint16_t(older.Offset + __builtin_offsetof(ModuleRecord, Newer)), newer);
    if (!IsNil(newer)) SetFarAt(newer.Segment, uint16_t(newer.Offset + __builtin_offsetof(ModuleRecord, Older)), older);
    RegisterBlock r{};
    r.AH = 0x49;
    r.ES = seg;
    CallDos(r);
    return true;
}
