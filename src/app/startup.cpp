// The program's main sequence: read the command line, serve it through the
// resident copy when there is one (KOVA /U, KOVA FILE), else start the
// subsystems, print the banner, refuse to load twice or after SideKick, set
// the palette file's colours, register the editor and stay resident.
#include "app/app.h"
#include "resident/resident.h"

KOVA_POPUP_PROCEDURE(EditorPopupEntry, EditorPopup)

namespace {

KOVA_STARTUP void Say(const StartupOptions& options, const CountedString& line) {
    if (!options.Quiet) WriteStringLine(Output, line);
}

KOVA_STARTUP void NameOf(const char* z, ShortString<TypedRoom>& out) {
    out.Length = 0;
    while (*z && out.Length < TypedRoom) out.Chars[out.Length++] = *z++;
}

// The message with `name` (zero-terminated) in it.
KOVA_STARTUP void SayWithName(const StartupOptions& options, const MessageHead& message, const char* name) {
    ShortString<TypedRoom> n;
    NameOf(name, n);
    Say(options, Formatted(message, &n.Str()));
}

}  // namespace

KOVA_STARTUP FarPointer ResidentEntry(uint16_t* freeNumber) {
    FarPointer entry = FindMultiplexCopy(freeNumber);
    FarPointer record = FindModule(FarAddress(&ModuleName));
    if (!IsNil(record))
        entry = PeekFar(record.Segment, uint16_t(record.Offset + __builtin_offsetof(ModuleRecord, ServiceEntry)));
    return entry;
}

KOVA_STARTUP uint32_t CallResident(FarPointer entry, uint8_t function, const void* data) {
    uint32_t result = CallService(entry, ServiceFunction | function, data);
    uint16_t ax = uint16_t(result);
    if (ax == ServiceBusy) HaltWithCode(Text(BusyMessage), ExitRefused);
    if (ax != ServiceDone && !(function == ServiceUnload && ax == ServiceRefused))
        HaltWithCode(Text(OtherBuildMessage), ExitRefused);
    return result;
}

namespace {

// The flags of the resident copy's query; -1 for another build, which
// answers nothing.
KOVA_STARTUP int32_t ResidentFlags(FarPointer entry) {
    uint32_t result = CallService(entry, ServiceFunction | ServiceQuery, nullptr);
    return uint16_t(result) == ServiceDone ? int32_t(result >> 16) : -1;
}

[[noreturn]] KOVA_STARTUP void UnloadFromCommandLine(const StartupOptions& options, FarPointer entry) {
    if (IsNil(entry)) HaltWithCode(Text(NotLoadedMessage), ExitRefused);
    // Either kind unloads itself.
    if (uint16_t(CallResident(entry, ServiceUnload)) != ServiceDone) HaltWithCode(Text(HookedMessage), ExitRefused);
    Say(options, Text(UnloadedMessage));
    Halt(0);
}

// KOVA /N: the colours set where there is a DAC, and the program ends.
[[noreturn]] KOVA_STARTUP void SetColoursAndEnd(const StartupOptions& options, bool haveColours,
                                                const PaletteSettings& settings) {
    if (haveColours && BiosCall(0x1A00).AL == 0x1A) {
        ApplyColours(settings.Colours);
        ApplyExtras(settings);
        if (options.File[0])
            SayWithName(options, SetFromMessage, options.File);
        else
            Say(options, Text(SetFromDefaultMessage));
    }
    Halt(0);
}

}  // namespace

KOVA_STARTUP void HaltWithCode(const CountedString& message, uint8_t code) {
    WriteStringLine(Output, message);
    Halt(code);
}

KOVA_STARTUP void HaltWithMessage(const CountedString& message) { HaltWithCode(message, ExitRefused); }

KOVA_STARTUP void WriteBanner() {
    SetHighIntensity();
    WriteStringLine(Output, Formatted(BannerMessage, &VersionText.Str()));
    WriteStringLine(Output, Text(SecondBannerLine));
    WriteLine(Output);
    RestoreStartupAttribute();
}

namespace {

// The palette file named on the command line, or KOVA.PAL, as the start-up
// found it: the colours are set only once nothing can be refused any more.
struct StartupPalette {
    PaletteSettings Settings;
    char Path[PathRoom];
    bool Loaded;
};

[[noreturn]] KOVA_STARTUP void ShowUsage() {
    WriteUsage();
    Halt(0);
}

// The palette file is read (or /S writes one) before any vector is taken: a
// bad file changes nothing. Without a file, KOVA.PAL is read only where a
// load follows.
KOVA_STARTUP void ReadStartupPalette(const StartupOptions& options, FarPointer resident, StartupPalette& palette) {
    if (options.File[0]) {
        ShortString<TypedRoom> name;
        NameOf(options.File, name);
        if (!FullPath(options.File, palette.Path)) HaltWithCode(Formatted(LongPathMessage, &name.Str()), ExitBadInput);
        if (options.Save) SaveShownColours(options, palette.Path, name.Str());
        palette.Loaded = LoadPalette(palette.Path, name.Str(), true, palette.Settings);
    } else if (options.Save) {
        DefaultPalettePath(palette.Path);
        SaveShownColours(options, palette.Path, PaletteFileName.Str());
    } else if (IsNil(resident) || options.NoWindow) {
        DefaultPalettePath(palette.Path);
        palette.Loaded = LoadPalette(palette.Path, PaletteFileName.Str(), false, palette.Settings);
    }
}

// Without a file, a start beside a resident copy of the other kind is told
// how to switch; /K beside a copy that does not keep colours is refused.
KOVA_STARTUP void RefuseBesideResident(const StartupOptions& options, FarPointer resident) {
    if (IsNil(resident) || options.File[0]) return;
    int32_t flags = ResidentFlags(resident);
    bool wantKeeper = options.Keep && options.NoWindow;
    if (flags >= 0 && (flags & ServiceKeeperFlag))
        HaltWithMessage(wantKeeper ? Text(AlreadyLoadedMessage) : Text(KeeperResidentMessage));
    if (flags >= 0 && wantKeeper) HaltWithMessage(Text(FullResidentMessage));
    if (options.Keep && !((CallResident(resident, ServiceQuery) >> 16) & 1))
        HaltWithCode(Text(NoKeepMessage), ExitRefused);
}

// KOVA FILE beside a resident copy: the file's colours are set and become
// the copy's kept ones.
[[noreturn]] KOVA_STARTUP void HandToResident(const StartupOptions& options, FarPointer resident,
                                              const StartupPalette& palette) {
    uint32_t flags = CallResident(resident, ServiceQuery) >> 16;
    if (options.Keep && !(flags & 1)) HaltWithCode(Text(NoKeepMessage), ExitRefused);
    ApplyColours(palette.Settings.Colours);
    ApplyExtras(palette.Settings);
    KeepRequest request;
    memcpy(request.Colours, palette.Settings.Colours, sizeof request.Colours);
    memcpy(request.Path, palette.Path, PathRoom);
    request.Blink = palette.Settings.Blink;
    request.Border = palette.Settings.Border;
    CallResident(resident, ServiceKeep, &request);
    SayWithName(options, SetFromMessage, options.File);
    Halt(0);
}

KOVA_STARTUP void ShowBanner(const StartupOptions& options) {
    if (!options.Quiet) WriteBanner();
}

// One copy only, and none beside SideKick; the multiplex number the copy
// will answer on comes back.
KOVA_STARTUP uint16_t RefuseSecondCopy() {
    if (SideKickFound) HaltWithMessage(Text(SideKickMessage));
    uint16_t freeNumber;
    if (!IsNil(ResidentEntry(&freeNumber))) HaltWithMessage(Text(AlreadyLoadedMessage));
    return freeNumber;
}

KOVA_STARTUP void RegisterEditor() {
    EditorWindowSave.Cells = FarAddress(SaveBuffer);
    AnnounceModule(FarAddress(&ModuleName), FarAddress(KovaServiceEntry));
    // The pop-up has the resident stack to itself: the start-up runs on its
    // own stack, above the part kept.
    // The service entry borrows the editor's slot, EditorSlot, for the unload.
    if (!RegisterPopup(PopupHotKey, FarAddress(EditorPopupEntry), FarAddress(__stack_top), true) ||
        !SameFar(PopupTable.Procedure[EditorSlot - 1], FarAddress(EditorPopupEntry)))
        HaltWithMessage(Text(InstallFailedMessage));
}

// The colours set and kept for the editor (and for /K after a mode set): the
// file's, or those on the screen. Without the VGA palette services there is
// nothing to set or keep.
KOVA_STARTUP void SetKeptColours(const StartupOptions& options, const StartupPalette& palette) {
    HasDacServices = BiosCall(0x1A00).AL == 0x1A;
    memcpy(PalettePath, palette.Path, PathRoom);
    KeptBlink = KeptBorder = Unsaid;
    if (!HasDacServices) return;
    if (palette.Loaded) {
        ApplyColours(palette.Settings.Colours);
        ApplyExtras(palette.Settings);
        memcpy(KeptColours, palette.Settings.Colours, sizeof KeptColours);
        KeptBlink = palette.Settings.Blink;
        KeptBorder = palette.Settings.Border;
    } else {
        ReadPalette();
        memcpy(KeptColours, CurrentColours, sizeof KeptColours);
    }
    if (options.Keep) {
        GetVector(0x10, PrevInt10Keep);
        if (!TakeVector(0x10, KeepVectorSlot, FarAddress(Int10KeepHandler)))
            HaltWithMessage(Text(InstallFailedMessage));
        KeepingColours = 1;
    }
}

[[noreturn]] KOVA_STARTUP void StayResident(const StartupOptions& options) {
    Say(options, Text(LoadedMessage));
    EnablePopups();
    SetVector(0x1B, Console.SavedBreakVector);
    // A Ctrl-Break seen during start-up must not be served inside a pop-up
    // later, where the console's next write would raise INT 23h.
    Console.BreakPending = false;
    // PalettePath holds all the resident program needs of the environment.
    GiveBackEnvironment();
    GoResident(ResidentParagraphs(), 0);
    HaltWithMessage(Text(InstallFailedMessage));
}

}  // namespace

// The start-up's steps in order. What a resident copy is asked to do, and the
// palette file, come before any vector is taken: a bad file changes nothing,
// and the resident copy can only leave while no vector of it is taken over.
extern "C" KOVA_STARTUP void ProgramMain() {
    InitScreen();
    ReadCatalog();
    StartupOptions options;
    ReadCommandLine(options);
    if (options.Help) ShowUsage();
    if (options.Run) RunProgram(options);

    StartupPalette palette;
    palette.Loaded = false;
    palette.Path[0] = 0;
    if (StartupDosVersion() >= 0x0200) {
        uint16_t freeNumber;
        FarPointer resident = ResidentEntry(&freeNumber);
        if (options.Unload) UnloadFromCommandLine(options, resident);
        ReadStartupPalette(options, resident, palette);
        // /N alone: the colours, and nothing held or hooked, whatever is resident.
        if (options.NoWindow && !options.Keep) SetColoursAndEnd(options, palette.Loaded, palette.Settings);
        RefuseBesideResident(options, resident);
        if (!IsNil(resident) && options.File[0]) HandToResident(options, resident, palette);
        if (options.Keep && options.NoWindow) StartKeeper(options, palette.Loaded, palette.Settings, freeNumber);
    }
    // Below DOS 2.0, /N is refused as a load is.
    if (options.NoWindow) AbortInstall(true);

    InitVectorSlots();
    InitResidentManager();
    ShowBanner(options);
    uint16_t freeNumber = RefuseSecondCopy();
    RegisterEditor();
    SetKeptColours(options, palette);
    if (!AnswerMultiplex(freeNumber)) HaltWithMessage(Text(InstallFailedMessage));
    StayResident(options);
}
