// PNG pictures of the text screen.
#include <string>

#include "kovapc/machine.h"
#include "kovapc/script.h"

namespace kovapc {

bool write_png(const Machine&, const std::string&, std::string* error) {
    *error = "not available yet";
    return false;
}

}  // namespace kovapc
