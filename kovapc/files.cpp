// The files of the emulated DOS: drive C: held in memory, with its folder
// tree implied by the paths of its files, and the handle functions of
// INT 21h on it (create, open, close, read, write, seek, delete, rename,
// attributes, IOCTL 4400h, the true name 60h). The character devices are
// found by name in any folder that exists, extension or not, as DOS finds
// them. A write-protected drive raises a critical error on every write, as
// does a drive whose diskette is gone; a drive with a free-space limit
// writes short when it is full.
#include <x86emu.h>

#include <algorithm>

#include "kovapc/machine.h"
#include "kovapc/traps.h"

namespace kovapc {

namespace {

std::string upper_path(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c == '/') c = '\\';
    }
    return s;
}

// The folder part of a full path, without its last backslash ("C:" for the root).
std::string folder_of(const std::string& full) { return full.substr(0, full.find_last_of('\\')); }

bool valid_name(const std::string& full) {
    if (full.size() < 4 || full.size() > 67 + 12 || full.compare(0, 3, "C:\\") != 0) return false;
    size_t start = 3;
    for (;;) {
        size_t end = full.find('\\', start);
        std::string part = full.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t dot = part.find('.');
        std::string stem = part.substr(0, dot), ext = dot == std::string::npos ? "" : part.substr(dot + 1);
        if (stem.empty() || stem.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
        for (char c : part)
            if (c <= ' ' || std::string("\"*+,:;<=>?[]|").find(c) != std::string::npos) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

// The IOCTL information word of the device a name's last part names (the
// extension does not count), or 0. As FreeDOS 2040 reports them.
uint16_t Machine::device_word(const std::string& full) const {
    std::string part = full.substr(full.find_last_of("\\/:") + 1);
    std::string stem = part.substr(0, part.find('.'));
    static const std::pair<const char*, uint16_t> devices[] = {
        {"NUL", 0x80C4},  {"CON", 0x80D3},  {"CLOCK$", 0x80C8}, {"AUX", 0x80C0},  {"COM1", 0x80C0}, {"COM2", 0x80C0},
        {"COM3", 0x80C0}, {"COM4", 0x80C0}, {"PRN", 0xA0C0},    {"LPT1", 0xA0C0}, {"LPT2", 0xA0C0}, {"LPT3", 0xA0C0},
    };
    for (auto& d : devices)
        if (stem == d.first) return d.second;
    for (auto& d : added_devices_)
        if (stem == d) return 0x80C0;
    return 0;
}

bool Machine::delete_file(const std::string& dos_path) {
    read_only_.erase(full_dos_path(dos_path));
    return files_.erase(full_dos_path(dos_path)) > 0;
}

bool Machine::make_read_only(const std::string& dos_path) {
    std::string full = full_dos_path(dos_path);
    if (!files_.count(full)) return false;
    read_only_.insert(full);
    return true;
}

void Machine::add_device(const std::string& name) { added_devices_.push_back(upper_path(name)); }

std::string Machine::full_dos_path(const std::string& path) {
    std::string p = upper_path(path);
    if (p.size() < 2 || p[1] != ':') p = "C:" + p;
    if (p.size() < 3 || p[2] != '\\') p = p.substr(0, 2) + "\\" + p.substr(2);
    return p;
}

bool Machine::put_file(const std::string& dos_path, std::vector<uint8_t> bytes) {
    std::string full = full_dos_path(dos_path);
    if (!valid_name(full)) return false;
    files_[full] = std::move(bytes);
    return true;
}

bool Machine::get_file(const std::string& dos_path, std::vector<uint8_t>* bytes) const {
    auto it = files_.find(full_dos_path(dos_path));
    if (it == files_.end()) return false;
    *bytes = it->second;
    return true;
}

std::vector<std::string> Machine::file_names() const {
    std::vector<std::string> names;
    for (auto& f : files_) names.push_back(f.first);
    return names;
}

void Machine::close_process_files(uint16_t psp) {
    uint32_t jft = uint32_t(psp) * 16 + 0x18;
    for (unsigned h = 0; h < 20; ++h) {
        uint8_t x = peek8(jft + h);
        if (open_files_.count(x)) {
            open_files_.erase(x);
            poke8(jft + h, 0xFF);
        }
    }
}

int Machine::file_service(x86emu_s* e) {
    auto& r = e->x86;
    uint8_t fn = r.R_AH;
    if (!(fn == 0x3C || fn == 0x3D || fn == 0x3E || fn == 0x3F || fn == 0x40 || fn == 0x41 || fn == 0x42 ||
          fn == 0x43 || fn == 0x44 || fn == 0x56 || fn == 0x5B || fn == 0x60))
        return 0;
    if (options_.dos_version < 0x0200) return 0;
    auto carry = [&](bool set) { set_stacked_flags(e, F_CF, set ? F_CF : 0); };
    auto error = [&](uint16_t code) {
        r.R_AX = code;
        carry(true);
        return 1;
    };
    auto ok = [&] {
        carry(false);
        return 1;
    };
    auto path_at = [&](uint32_t linear) {
        std::string s;
        for (unsigned i = 0; i < 128 && peek8(linear + i); ++i) s += char(peek8(linear + i));
        return s;
    };
    // The drive is write-protected, or its diskette gone: the write becomes
    // a critical error.
    bool no_writes = options_.drive_read_only || options_.drive_gone;
    auto protect = [&] {
        crit_drive_ = 2;
        crit_code_ = options_.drive_gone ? 0x0C : 0;
        crit_area_ = 0x07;  // a write to the data area
        crit_retries_ = 0;
        r.R_EIP = rom_entry_[R_DOS_CRIT];
        return 2;
    };
    uint32_t jft = uint32_t(current_psp_) * 16 + 0x18;
    auto file_of = [&](unsigned h) -> OpenFile* {
        if (h >= 20) return nullptr;
        auto it = open_files_.find(peek8(jft + h));
        return it == open_files_.end() ? nullptr : &it->second;
    };
    // Names that cannot be on drive C: (another drive, a bad name) are not found.
    auto resolve = [&](uint32_t linear, std::string* full) -> uint16_t {
        *full = full_dos_path(path_at(linear));
        if (!valid_name(*full)) return full->compare(0, 3, "C:\\") == 0 ? 3 : 15;
        std::string folder = folder_of(*full);
        if (folder == "C:") return 0;
        for (auto& f : files_)
            if (f.first.compare(0, folder.size() + 1, folder + "\\") == 0) return 0;
        return 3;
    };
    auto open_handle = [&](const std::string& full, uint16_t device = 0) {
        unsigned h = 0;
        while (h < 20 && peek8(jft + h) != 0xFF) ++h;
        if (h == 20) return error(4);
        uint8_t x = 5;
        while (open_files_.count(x)) ++x;
        open_files_[x] = OpenFile{full, 0, device};
        poke8(jft + h, x);
        r.R_AX = uint16_t(h);
        return ok();
    };

    std::string full;
    switch (fn) {
    case 0x3C:
    case 0x5B: {
        if (uint16_t c = resolve(r.R_DS_BASE + r.R_DX, &full)) return error(c);
        // Creating a device opens it: nothing is truncated.
        if (uint16_t d = device_word(full)) return open_handle(full, d);
        if (fn == 0x5B && files_.count(full)) return error(80);
        if (read_only_.count(full)) return error(5);
        if (no_writes) return protect();
        files_[full].clear();
        return open_handle(full);
    }
    case 0x3D: {
        if (uint16_t c = resolve(r.R_DS_BASE + r.R_DX, &full)) return error(c);
        if ((r.R_AL & 7) > 2) return error(12);
        if (uint16_t d = device_word(full)) return open_handle(full, d);
        if (!files_.count(full)) return error(2);
        if ((r.R_AL & 7) != 0 && read_only_.count(full)) return error(5);
        return open_handle(full);
    }
    case 0x3E: {
        if (!file_of(r.R_BX)) return 0;  // a device: the general code closes it
        open_files_.erase(peek8(jft + r.R_BX));
        poke8(jft + r.R_BX, 0xFF);
        return ok();
    }
    case 0x3F: {
        OpenFile* f = file_of(r.R_BX);
        if (!f) return 0;
        if (f->device) {  // a device: no data
            r.R_AX = 0;
            return ok();
        }
        auto& data = files_[f->path];
        uint32_t n = f->pos >= data.size() ? 0 : std::min<uint32_t>(r.R_CX, uint32_t(data.size() - f->pos));
        for (uint32_t i = 0; i < n; ++i) poke8(r.R_DS_BASE + uint16_t(r.R_DX + i), data[f->pos + i]);
        f->pos += n;
        r.R_AX = uint16_t(n);
        return ok();
    }
    case 0x40: {
        OpenFile* f = file_of(r.R_BX);
        if (!f) return 0;
        if (f->device) {  // a device takes it all
            r.R_AX = r.R_CX;
            return ok();
        }
        if (no_writes) return protect();
        auto& data = files_[f->path];
        uint32_t n = r.R_CX;
        if (n == 0) {
            data.resize(f->pos);
        } else {
            if (options_.drive_free >= 0) {
                long used = 0;
                for (auto& x : files_) used += long(x.second.size());
                long room = std::max(0L, options_.drive_free - used + long(data.size()) - long(f->pos));
                n = uint32_t(std::min<long>(long(n), room));
            }
            if (data.size() < f->pos + n) data.resize(f->pos + n);
            for (uint32_t i = 0; i < n; ++i) data[f->pos + i] = peek8(r.R_DS_BASE + uint16_t(r.R_DX + i));
            f->pos += n;
        }
        r.R_AX = uint16_t(n);
        return ok();
    }
    case 0x41: {
        if (uint16_t c = resolve(r.R_DS_BASE + r.R_DX, &full)) return error(c);
        if (device_word(full)) return error(5);
        if (!files_.count(full)) return error(2);
        if (read_only_.count(full)) return error(5);
        if (no_writes) return protect();
        files_.erase(full);
        return ok();
    }
    case 0x42: {
        OpenFile* f = file_of(r.R_BX);
        if (!f) return error(6);
        if (f->device) {
            r.R_AX = r.R_DX = 0;
            return ok();
        }
        int64_t base = r.R_AL == 0 ? 0 : r.R_AL == 1 ? f->pos : r.R_AL == 2 ? int64_t(files_[f->path].size()) : -1;
        if (base < 0) return error(1);
        int64_t to = base + int32_t(uint32_t(r.R_CX) << 16 | r.R_DX);
        if (to < 0) return error(25);
        f->pos = uint32_t(to);
        r.R_DX = uint16_t(f->pos >> 16);
        r.R_AX = uint16_t(f->pos);
        return ok();
    }
    case 0x43: {
        if (uint16_t c = resolve(r.R_DS_BASE + r.R_DX, &full)) return error(c);
        if (device_word(full)) return error(2);
        if (!files_.count(full)) return error(2);
        if (r.R_AL == 0) r.R_CX = read_only_.count(full) ? 0x21 : 0x20;
        return ok();
    }
    case 0x44: {
        // Get device information: a file's word holds its drive (C: is 2)
        // and bit 6, "not written"; a device's has bit 7 set.
        OpenFile* f = file_of(r.R_BX);
        if (!f || r.R_AL != 0x00) return 0;  // the standard handles: the general code
        r.R_DX = f->device ? f->device : uint16_t(0x0042);
        return ok();
    }
    case 0x56: {
        std::string to;
        if (uint16_t c = resolve(r.R_DS_BASE + r.R_DX, &full)) return error(c);
        if (uint16_t c = resolve(r.R_ES_BASE + r.R_DI, &to)) return error(c);
        if (device_word(full) || device_word(to)) return error(5);
        if (!files_.count(full)) return error(2);
        if (files_.count(to)) return error(5);
        if (no_writes) return protect();
        files_[to] = std::move(files_[full]);
        files_.erase(full);
        if (read_only_.erase(full)) read_only_.insert(to);
        for (auto& o : open_files_)
            if (o.second.path == full) o.second.path = to;
        return ok();
    }
    case 0x60: {
        // The true name: the full path with "." and ".." folded and each
        // name cut to 8.3, in upper case; a device alone as "C:/NAME". Lexical, as DOS does it: the
        // folders need not exist.
        if (options_.dos_version < 0x0300) return 0;
        std::string p = upper_path(path_at(r.R_DS_BASE + r.R_SI));
        if (p.size() >= 2 && p[1] == ':') {
            if (p[0] != 'C') return error(15);
            p = p.substr(2);
        }
        std::string out = "C:";
        if (device_word(p) && p.find('\\') == std::string::npos) {
            out += "/" + p;
        } else {
            std::vector<std::string> parts;
            size_t start = p.size() && p[0] == '\\' ? 1 : 0;
            while (start <= p.size()) {
                size_t end = p.find('\\', start);
                if (end == std::string::npos) end = p.size();
                std::string part = p.substr(start, end - start);
                if (part == "..") {
                    if (parts.empty()) return error(3);
                    parts.pop_back();
                } else if (!part.empty() && part != ".") {
                    size_t dot = part.find('.');  // cut to 8.3, as DOS cuts names
                    std::string stem = part.substr(0, std::min<size_t>(dot, 8));
                    parts.push_back(dot == std::string::npos ? stem : stem + "." + part.substr(dot + 1, 3));
                }
                start = end + 1;
            }
            for (auto& part : parts) out += "\\" + part;
            if (parts.empty()) out += "\\";
        }
        if (out.size() > 127) return error(3);
        for (size_t i = 0; i <= out.size(); ++i) poke8(r.R_ES_BASE + uint16_t(r.R_DI + i), uint8_t(out.c_str()[i]));
        return ok();
    }
    default: return 0;
    }
}

}  // namespace kovapc
