// The program's main sequence: start the subsystems, print the banner,
// refuse to load twice or after SideKick, register the editor and stay
// resident.
#include "app/app.h"
#include "resident/resident.h"

KOVA_POPUP_PROCEDURE(EditorPopupEntry, EditorPopup)

namespace {

KOVA_STARTUP_DATA constexpr ShortString<31> SideKickMessage = Counted<31>("Can't be loaded after SideKick!");
KOVA_STARTUP_DATA constexpr ShortString<35> AlreadyLoadedMessage = Counted<35>("KOVA is already loaded. Aborting...");
KOVA_STARTUP_DATA constexpr ShortString<49> LoadedMessage =
    Counted<49>("KOVA loaded, press Ctrl-RightShift-P to activate.");

}  // namespace

KOVA_STARTUP void HaltWithMessage(const CountedString& message) {
    WriteStringLine(Output, message);
    Halt(1);
}

extern "C" KOVA_STARTUP void ProgramMain() {
    InitScreen();
    InitVectorSlots();
    InitResidentManager();

    SetHighIntensity();
    WriteStringLine(Output, Banner.Str());
    WriteStringLine(Output, SecondBannerLine.Str());
    WriteLine(Output);
    RestoreStartupAttribute();

    EditorWindowSave.Cells = FarAddress(SaveBuffer);

    if (SideKickFound) HaltWithMessage(SideKickMessage.Str());
    if (ModuleResident(FarAddress(&ModuleName))) HaltWithMessage(AlreadyLoadedMessage.Str());
    AnnounceModule(FarAddress(&ModuleName), FarPointer{0, 0});
    // The pop-up has the resident stack to itself: the start-up runs on its
    // own stack, above the part kept.
    if (!RegisterPopup(PopupHotKey, FarAddress(EditorPopupEntry), FarAddress(__stack_top), true))
        HaltWithMessage(InstallFailedMessage.Str());

    WriteStringLine(Output, LoadedMessage.Str());
    EnablePopups();
    SetVector(0x1B, Console.SavedBreakVector);
    // A Ctrl-Break seen during start-up must not be served inside a pop-up
    // later, where the console's next write would raise INT 23h.
    Console.BreakPending = false;
    // Only the folder of the environment is needed once resident.
    KeepProgramFolder();
    GiveBackEnvironment();
    GoResident(ResidentParagraphs(), 0);
    HaltWithMessage(InstallFailedMessage.Str());
}
