/*
 * Turns the bytes of an STL or PLY model, already in memory, into a Mesh of coordinates and
 * triangle indices, and judges whether a file name stays inside its folder. Both formats follow
 * one path: a public reader empties the mesh, an inner reader fills it and ends in mesh_check, and
 * the public reader empties it again unless the result is SCENE_OK. Text and PLY headers pass
 * through Words, a cursor over the caller's bytes; a PLY body goes on from where the header's
 * cursor stopped. Counts announced by a file are held against the bytes present before memory is
 * reserved for them.
 */
#include "scene/mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// The order decides which fault is named when a mesh has several: numbers, then indices, then
// size. A mesh with no triangles is refused last, so an empty file body ends as
// SCENE_NO_TRIANGLES.
int mesh_check(const Mesh &m) {
    for (float c : m.xyz)
        if (!std::isfinite(c)) return SCENE_BAD_NUMBER;
    size_t n = m.vertices();
    for (uint32_t i : m.tri)
        if (i >= n) return SCENE_BAD_INDEX;
    if (m.triangles() > SCENE_TRIANGLES_MAX) return SCENE_TOO_MANY;
    if (m.triangles() == 0) return SCENE_NO_TRIANGLES;
    return SCENE_OK;
}

namespace {

// Put together byte by byte, so p needs no alignment and the machine's own byte order does not
// matter: 01 02 00 00 gives 513.
uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// to_float: a coordinate as stored; one beyond float's range becomes an
// infinity, which mesh_check refuses.
float to_float(double c) {
    if (std::isnan(c)) return NAN;
    // Converting a double outside float's range is undefined in C++, so the limits are tested
    // first. They lie just under the largest float, about 3.403e38; the few values between become
    // infinite too.
    if (c > 3.4e38) return INFINITY;
    if (c < -3.4e38) return -INFINITY;
    return float(c);
}

float lefloat(const uint8_t *p) {
    uint32_t u = le32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Words: whitespace-separated words of a text held in memory, with no
// terminating zero needed.
struct Words {
    // p moves forward as words are taken. The views handed out point into the same memory, which
    // must outlive them.
    const char *p, *end;
    std::string_view next() {
        while (p < end &&
               (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
            ++p;
        const char *s = p;
        while (p < end &&
               !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
            ++p;
        // Empty only when the text is used up, which is how callers notice the end.
        return {s, size_t(p - s)};
    }
    // The rest of the line, for a header's lines.
    std::string_view line() {
        // Starts where the last next() stopped, so after a word it gives what is left of that
        // word's line, and at the start of a line the whole of it.
        const char *s = p;
        while (p < end && *p != '\n') ++p;
        std::string_view l(s, size_t(p - s));
        if (p < end) ++p;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.remove_suffix(1);
        return l;
    }
};

// number: a word as a number; false when it is none. "nan" and "inf" are
// numbers here, and mesh_check names them.
bool number(std::string_view w, double *v) {
    // strtod needs a terminating zero, which the text lacks, hence the copy. A word of 64 bytes or
    // more is refused.
    char buf[64];
    if (w.empty() || w.size() >= sizeof buf) return false;
    std::memcpy(buf, w.data(), w.size());
    buf[w.size()] = 0;
    char *end;
    *v = std::strtod(buf, &end);
    // The whole word must have been used: "1.5x" stops after three of its four bytes and is no
    // number. *v is written even then.
    return end == buf + w.size();
}

int stl_binary(const uint8_t *data, size_t size, Mesh *out) {
    // 80 bytes of header and 4 of count come before the first triangle; without this test the
    // subtraction below would wrap.
    if (size < 84) return SCENE_TRUNCATED;
    uint64_t n = le32(data + 80);
    // A triangle takes 50 bytes: 12 of normal, 36 of corners, 2 more that are skipped. The product
    // is 64-bit and cannot overflow from a 32-bit count. Two triangles need 184 bytes in all;
    // bytes beyond that are ignored.
    if (n * 50 > size - 84) return SCENE_TRUNCATED;
    if (n > SCENE_TRIANGLES_MAX) return SCENE_TOO_MANY;
    out->xyz.resize(n * 9);
    out->tri.resize(n * 3);
    for (uint64_t t = 0; t < n; ++t) {
        const uint8_t *p = data + 84 + t * 50 + 12; // past the normal
        for (int k = 0; k < 9; ++k) out->xyz[t * 9 + k] = lefloat(p + 4 * k);
        // Corners are not shared between triangles: triangle 2 has vertices 6, 7 and 8 to itself.
        for (int k = 0; k < 3; ++k) out->tri[t * 3 + k] = uint32_t(t * 3 + k);
    }
    return mesh_check(*out);
}

// Goes by words, not lines, so the layout of the text is free. The state is the number of corners
// in the open facet, which must be 3 at endfacet and 0 at the next facet.
int stl_ascii(const uint8_t *data, size_t size, Mesh *out) {
    Words w{reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + size};
    w.next();        // solid
    // Dropped as a line, since a name may hold words such as "vertex" that the loop would act on.
    w.line();        // and its name
    int corners = 0; // vertices of the facet being read
    for (;;) {
        std::string_view word = w.next();
        if (word.empty()) return SCENE_TRUNCATED; // no endsolid
        if (word == "endsolid") break;
        if (word == "vertex") {
            double v[3];
            for (double &c : v) {
                std::string_view t = w.next();
                if (t.empty()) return SCENE_TRUNCATED;
                if (!number(t, &c)) return SCENE_NOT_MODEL;
            }
            if (corners == 3) return SCENE_NOT_MODEL;
            for (double c : v) out->xyz.push_back(to_float(c));
            ++corners;
        } else if (word == "endfacet") {
            if (corners != 3) return SCENE_NOT_MODEL;
            if (out->triangles() >= SCENE_TRIANGLES_MAX) return SCENE_TOO_MANY;
            // The facet's corners are the last three vertices pushed, so its indices count up from
            // there.
            uint32_t base = uint32_t(out->vertices() - 3);
            for (uint32_t k = 0; k < 3; ++k) out->tri.push_back(base + k);
            corners = 0;
        } else if (word == "facet") {
            if (corners != 0) return SCENE_NOT_MODEL;
        } else if (word != "normal" && word != "outer" && word != "loop" && word != "endloop") {
            double ignored;
            if (!number(word, &ignored)) return SCENE_NOT_MODEL; // the normal's numbers pass
        }
    }
    if (corners != 0) return SCENE_TRUNCATED;
    return mesh_check(*out);
}

// PLY ---------------------------------------------------------------------

enum PlyType { PLY_NONE, PLY_I8, PLY_U8, PLY_I16, PLY_U16, PLY_I32, PLY_U32, PLY_F32, PLY_F64 };

PlyType ply_type(std::string_view s) {
    if (s == "char" || s == "int8") return PLY_I8;
    if (s == "uchar" || s == "uint8") return PLY_U8;
    if (s == "short" || s == "int16") return PLY_I16;
    if (s == "ushort" || s == "uint16") return PLY_U16;
    if (s == "int" || s == "int32") return PLY_I32;
    if (s == "uint" || s == "uint32") return PLY_U32;
    if (s == "float" || s == "float32") return PLY_F32;
    if (s == "double" || s == "float64") return PLY_F64;
    return PLY_NONE;
}

int ply_bytes(PlyType t) {
    // Indexed by PlyType, so the two must keep the same order.
    static const int bytes[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return bytes[t];
}

// "property list uchar int vertex_indices" gives count PLY_U8 and type PLY_I32.
struct PlyProperty {
    std::string name;
    PlyType type = PLY_NONE;  // a scalar's type, or a list's item type
    PlyType count = PLY_NONE; // a list's count type; PLY_NONE for a scalar
};

// The properties stay in header order, which is the order of the values in each row.
struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> props;
};

// PlyData: where the body is read, in whichever of the three encodings.
struct PlyData {
    const uint8_t *p, *end;
    int format; // 0 ASCII, 1 little-endian, 2 big-endian
    // Once set, neither flag is cleared, so a caller may read several values and ask ok()
    // afterwards.
    bool failed = false, truncated = false;

    // Takes the next value as a double, which holds each of the integer types exactly. In ASCII
    // the type is not looked at: any number passes, and line ends count as plain space.
    double get(PlyType t) {
        if (format == 0) {
            Words w{reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(end)};
            std::string_view word = w.next();
            p = reinterpret_cast<const uint8_t *>(w.p);
            double v = 0;
            if (word.empty())
                truncated = true;
            else if (!number(word, &v))
                failed = true;
            return v;
        }
        int n = ply_bytes(t);
        if (end - p < n) {
            truncated = true;
            p = end;
            return 0;
        }
        uint8_t b[8];
        // b is put in little-endian order whatever the file's: big-endian 00 00 01 02 becomes 02
        // 01 00 00, and the loop below makes 258 of it.
        for (int i = 0; i < n; ++i) b[i] = p[format == 1 ? i : n - 1 - i];
        p += n;
        uint64_t u = 0;
        for (int i = n - 1; i >= 0; --i) u = u << 8 | b[i];
        switch (t) {
        case PLY_I8:
            // The narrowing cast brings back the sign: the byte FF is -1 here and 255 as PLY_U8.
            return double(int8_t(u));
        case PLY_U8:
            return double(uint8_t(u));
        case PLY_I16:
            return double(int16_t(u));
        case PLY_U16:
            return double(uint16_t(u));
        case PLY_I32:
            return double(int32_t(u));
        case PLY_U32:
            return double(uint32_t(u));
        case PLY_F32: {
            uint32_t v32 = uint32_t(u);
            float f;
            std::memcpy(&f, &v32, 4);
            return double(f);
        }
        case PLY_F64: {
            double d;
            std::memcpy(&d, &u, 8);
            return d;
        }
        default:
            return 0;
        }
    }
    bool ok() const { return !failed && !truncated; }
    int why() const { return truncated ? SCENE_TRUNCATED : SCENE_NOT_MODEL; }
};

// The fewest bytes one row of an element takes: a row counts at least this,
// so no announced count may reserve more memory than the file could fill.
uint64_t ply_row_floor(const PlyElement &e, int format) {
    // In ASCII a value counts as a digit and a separator. A list may be empty, so only its count
    // is counted: three floats and a uchar list make 13 bytes in binary, 8 in ASCII.
    uint64_t n = 0;
    for (const PlyProperty &p : e.props)
        n += format == 0 ? 2 : uint64_t(ply_bytes(p.count != PLY_NONE ? p.count : p.type));
    // An element without properties still counts a byte a row, which bounds its count and keeps
    // the caller from dividing by zero.
    return n ? n : 1;
}

} // namespace

int mesh_read_stl(const uint8_t *data, size_t size, Mesh *out) {
    *out = Mesh();
    // A binary file may begin with "solid" too; its size then tells it apart.
    bool binary = true;
    if (size >= 6 && std::memcmp(data, "solid", 5) == 0 &&
        (data[5] == ' ' || data[5] == '\n' || data[5] == '\r' || data[5] == '\t')) {
        // Binary only if the size is exactly what the count at byte 80 calls for, such as 184 for
        // two triangles.
        binary = size >= 84 && uint64_t(le32(data + 80)) * 50 + 84 == size;
    }
    int r = binary ? stl_binary(data, size, out) : stl_ascii(data, size, out);
    if (r != SCENE_OK) *out = Mesh();
    return r;
}

namespace {

int ply_read(const uint8_t *data, size_t size, Mesh *out) {
    Words w{reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + size};
    if (w.line() != "ply") return SCENE_NOT_MODEL;
    int format = -1;
    std::vector<PlyElement> elems;
    for (;;) {
        if (w.p >= w.end) return SCENE_TRUNCATED;
        std::string_view line = w.line();
        // A cursor of its own for the line, so that a missing word comes back empty instead of
        // being taken from the next line.
        Words lw{line.data(), line.data() + line.size()};
        std::string_view key = lw.next();
        if (key == "end_header") break;
        if (key == "format") {
            std::string_view f = lw.next();
            format = f == "ascii"                  ? 0
                     : f == "binary_little_endian" ? 1
                     : f == "binary_big_endian"    ? 2
                                                   : -1;
            if (format < 0) return SCENE_NOT_MODEL;
        } else if (key == "element") {
            PlyElement e;
            e.name = std::string(lw.next());
            double n;
            // Written as !(n >= 0) so that "nan" is refused as well; the upper limit keeps the
            // conversion to uint64_t in range.
            if (!number(lw.next(), &n) || !(n >= 0) || n > 1e18 || n != std::floor(n))
                return SCENE_NOT_MODEL;
            e.count = uint64_t(n);
            elems.push_back(e);
        } else if (key == "property") {
            if (elems.empty()) return SCENE_NOT_MODEL;
            PlyProperty p;
            std::string_view t = lw.next();
            if (t == "list") {
                p.count = ply_type(lw.next());
                p.type = ply_type(lw.next());
                if (p.count == PLY_NONE || p.count == PLY_F32 || p.count == PLY_F64)
                    return SCENE_NOT_MODEL;
            } else {
                p.type = ply_type(t);
            }
            if (p.type == PLY_NONE) return SCENE_NOT_MODEL;
            p.name = std::string(lw.next());
            elems.back().props.push_back(p);
        } else if (key != "comment" && key != "obj_info" && !key.empty()) {
            return SCENE_NOT_MODEL;
        }
    }
    if (format < 0) return SCENE_NOT_MODEL;
    // line() has stepped over the newline after end_header, so a binary body begins at this very
    // byte.
    PlyData d{reinterpret_cast<const uint8_t *>(w.p), data + size, format};
    bool seen_vertices = false;
    for (const PlyElement &e : elems) {
        uint64_t left = uint64_t(d.end - d.p);
        // Divided rather than multiplied, since count times row size could overflow. With 120
        // bytes left and 12 a row, 10 rows pass and 11 do not.
        if (e.count > left / ply_row_floor(e, format)) return SCENE_TRUNCATED;
        int xyz[3] = {-1, -1, -1}, list = -1;
        for (size_t i = 0; i < e.props.size(); ++i) {
            const PlyProperty &p = e.props[i];
            if (p.count == PLY_NONE)
                for (int k = 0; k < 3; ++k)
                    if (p.name == std::string(1, char('x' + k))) xyz[k] = int(i);
            if (p.count != PLY_NONE && (p.name == "vertex_indices" || p.name == "vertex_index"))
                list = int(i);
        }
        bool vertices = e.name == "vertex" && !seen_vertices;
        // Without an index list of a known name the element is read past like any other.
        bool faces = e.name == "face" && list >= 0;
        if (vertices) {
            if (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0) return SCENE_NOT_MODEL;
            seen_vertices = true;
            out->xyz.reserve(e.count * 3);
        }
        // Rows of unused elements are read too: lists vary in length, so the next element is found
        // only by going through this one.
        for (uint64_t row = 0; row < e.count; ++row) {
            double v[3] = {0, 0, 0};
            for (size_t i = 0; i < e.props.size(); ++i) {
                const PlyProperty &p = e.props[i];
                if (p.count == PLY_NONE) {
                    double x = d.get(p.type);
                    for (int k = 0; k < 3; ++k)
                        if (xyz[k] == int(i)) v[k] = x;
                    continue;
                }
                double n = d.get(p.count);
                if (!d.ok()) return d.why();
                // An ASCII count may be "nan", which differs from its own floor and so is refused
                // here.
                if (n < 0 || n != std::floor(n)) return SCENE_NOT_MODEL;
                // Every item takes a byte at least, in any encoding.
                if (n > double(d.end - d.p)) return SCENE_TRUNCATED;
                uint64_t count = uint64_t(n);
                bool keep = faces && int(i) == list;
                uint32_t first = 0, prev = 0;
                for (uint64_t k = 0; k < count; ++k) {
                    double x = d.get(p.type);
                    if (!d.ok()) return d.why();
                    if (!keep) continue;
                    // Held against the vertices read so far, so faces that come before the vertex
                    // element are refused.
                    if (x < 0 || x >= double(out->vertices()) || x != std::floor(x))
                        return SCENE_BAD_INDEX;
                    uint32_t idx = uint32_t(x);
                    if (k == 0) first = idx;
                    // A polygon becomes a fan round its first corner: 4 5 6 7 gives 4 5 6 and 4 6
                    // 7. Lists of fewer than three items give no triangle.
                    if (k >= 2) {
                        if (out->triangles() >= SCENE_TRIANGLES_MAX) return SCENE_TOO_MANY;
                        out->tri.insert(out->tri.end(), {first, prev, idx});
                    }
                    prev = idx;
                }
            }
            // Scalars were taken unchecked; this stops a broken row before its zeros become a
            // vertex.
            if (!d.ok()) return d.why();
            if (vertices)
                for (double c : v) out->xyz.push_back(to_float(c));
        }
    }
    return mesh_check(*out);
}

} // namespace

int mesh_read_ply(const uint8_t *data, size_t size, Mesh *out) {
    *out = Mesh();
    int r = ply_read(data, size, out);
    if (r != SCENE_OK) *out = Mesh();
    return r;
}

// True for a relative name with no step upwards. Both slashes separate on any system: "a/b.bin"
// passes, "a\\..\\b" does not.
bool scene_local_name(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos) return false; // a URL, or a drive letter
    if (name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find_first_of("/\\", start);
        std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only a whole part counts, so "..a" and "a..b" pass.
        if (part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}
