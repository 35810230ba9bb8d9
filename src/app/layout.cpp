// The NASM side reads these through app/layout.def; any difference between
// the two is a build error here.
#include "app/app.h"

#define KOVA_FIELD KOVA_CHECK_FIELD
#define KOVA_SIZE KOVA_CHECK_SIZE
#define KOVA_VALUE(name, v)
#include "app/layout.def"
#undef KOVA_FIELD
#undef KOVA_SIZE
#undef KOVA_VALUE
