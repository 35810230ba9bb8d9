// The NASM side reads these records through resident/layout.def; any
// difference between the two is a build error here.
#include "resident/resident.h"

#define KOVA_FIELD KOVA_CHECK_FIELD
#define KOVA_SIZE KOVA_CHECK_SIZE
#define KOVA_VALUE(name, v)
#include "resident/layout.def"
#undef KOVA_FIELD
#undef KOVA_SIZE
#undef KOVA_VALUE

static_assert(sizeof(ModuleRecord) == 18, "ModuleRecord is shared between copies byte for byte");
static_assert(sizeof(VectorSlot) == 10, "VectorSlot is four fields without gaps");
static_assert(sizeof(SavedRegisterFrame) - 6 == sizeof(RegisterBlock), "SavedRegisters is a RegisterBlock");
