// The NASM side reads the RegisterBlock through dos/layout.def; any
// difference between the two is a build error here.
#include "dos/dos.h"

#define KOVA_FIELD KOVA_CHECK_FIELD
#define KOVA_SIZE KOVA_CHECK_SIZE
#include "dos/layout.def"
#undef KOVA_FIELD
#undef KOVA_SIZE
