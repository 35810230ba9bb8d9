// KOVA /K /N: the colour keeper's start-up. The keeper (app/keeper.asm)
// stays resident alone in the end of the PSP: none of the manager's vectors,
// no pop-up, no window; it unloads itself, through its service entry or the
// multiplex interrupt.
#include "app/app.h"
#include "rt/rt.h"

// In app/keeper.asm: the image in the start-up's data, and the addresses of
// its parts once copied into a PSP (absolute symbols).
extern "C" {
extern uint8_t KeeperImage[];
extern char KeeperImageSize[], KeeperRecord[], KeeperPrevInt10[], KeeperPrevInt16[], KeeperPrevInt2D[], KeeperNumber[],
    KeeperVersion[], KeeperHookCount[];
[[noreturn]] KOVA_STACK_ARGS void KeeperGoResident(uint32_t paragraphs);
}

namespace {

// Word by word: the resident code's out-of-line PokeFar must stay the
// resident objects' own.
KOVA_STARTUP void SetFarAt(uint16_t seg, uint16_t off, FarPointer p) {
    PokeWord(seg, off, p.Offset);
    PokeWord(seg, uint16_t(off + 2), p.Segment);
}

KOVA_STARTUP uint16_t At(const char* symbol) { return uint16_t(uintptr_t(symbol)); }
// A copy address's place in the image.
KOVA_STARTUP uint8_t* InImage(const char* symbol) { return KeeperImage + (At(symbol) - KeeperOrigin); }

}  // namespace

KOVA_STARTUP void StartKeeper(const StartupOptions& options, bool haveColours, const PaletteSettings& settings,
                              uint16_t freeNumber) {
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
    // With a multiplex number free, INT 2Dh too, last in the hook list.
    if (freeNumber != NoMultiplexNumber) {
        *InImage(KeeperNumber) = uint8_t(freeNumber);
        *reinterpret_cast<uint16_t*>(InImage(KeeperVersion)) = KovaVersionWord;
        GetVector(0x2D, *reinterpret_cast<FarPointer*>(InImage(KeeperPrevInt2D)));
        *InImage(KeeperHookCount) = 3;
    }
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
