// The pop-up table: eight slots, each a procedure with its stack and DOS need,
// found by the keyboard handler through its hot key's scan code.
#include "resident/resident.h"
#include "rt/rt.h"

KOVA_STARTUP bool RegisterPopup(HotKey key, FarPointer proc, FarPointer stack, bool usesDos) {
    uint8_t scan = uint8_t(key);
    if (scan < 1 || scan >= HotKeyScanCodes) return false;
    if (PopupTable.HotKeySlot[scan] != 0) return false;
    // A nil procedure would leave the scan code pointing at a free slot.
    if (IsNil(proc)) return false;
    unsigned slot = 1;
    while (slot <= PopupSlotCount && !IsNil(PopupTable.Procedure[slot - 1])) ++slot;
    if (slot > PopupSlotCount) return false;
    PopupTable.Procedure[slot - 1] = proc;
    PopupTable.StackTop[slot - 1] = stack;
    PopupTable.Busy[slot - 1] = 0;
    PopupTable.UsesDos[slot - 1] = usesDos ? 1 : 0;
    PopupTable.HotKeyShift[scan] = uint8_t(key >> 8);
    // The keyboard handler looks at this first, so it comes last.
    *static_cast<volatile uint8_t*>(&PopupTable.HotKeySlot[scan]) = uint8_t(slot);
    return true;
}

KOVA_STARTUP void EnablePopups() { *static_cast<volatile uint8_t*>(&ManagerState.PopupsEnabled) = 1; }
void DisablePopups() { *static_cast<volatile uint8_t*>(&ManagerState.PopupsEnabled) = 0; }
