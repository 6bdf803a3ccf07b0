// The model readers on files crafted here byte by byte: good files of each
// kind give their triangles, each damaged or hostile one its one refusal.
#include "scene/import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// Shifts, not a memory copy, so the bytes come out little-endian on any machine.
void put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void putf(Bytes &b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}
// Big-endian and double versions for PLY.
void putbe(Bytes &b, uint64_t v, int n) {
    // Writes the low n bytes of v, the highest first: putbe(b, 5, 4) gives 0 0 0 5.
    for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void putd_be(Bytes &b, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    putbe(b, u, 8);
}

const float TRI[2][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1}};

// stl_binary: the two triangles of TRI; count says what the header claims,
// and damage(i) may change the i-th coordinate.
Bytes stl_binary(uint32_t count, float nan_at = 0, int at = -1, const char *head = "binary") {
    // The file is 80 + 4 + 2 * 50 = 184 bytes whatever count claims, which is how a header can
    // promise more than there is.
    Bytes b(80, ' ');
    std::memcpy(b.data(), head, std::strlen(head));
    put32(b, count);
    int k = 0;
    for (const auto &t : TRI) {
        for (int i = 0; i < 3; ++i) putf(b, 0); // the normal
        // k runs on over both triangles, 0 to 17: at = 13 is TRI[1][4], the y of the second
        // triangle's second corner. With -1 nothing is changed.
        for (float c : t) putf(b, k++ == at ? nan_at : c);
        b.push_back(0), b.push_back(0);
    }
    return b;
}

std::string stl_ascii_text(const char *third = "0 1 0", bool end = true) {
    std::string s = "solid two\n";
    s += " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex ";
    s += third;
    s += "\n  endloop\n endfacet\n";
    s += " facet normal 1 0 0\n  outer loop\n   vertex 0 0 0\n   vertex 0 1 0\n   vertex 0 0 1\n"
         "  endloop\n endfacet\n";
    if (end) s += "endsolid two\n";
    return s;
}

const char *PLY_HEAD_ASCII =
    "ply\nformat ascii 1.0\ncomment made by hand\n"
    "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "property uchar red\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";

// Each vertex row has four numbers, x, y, z and red, so the reader must step over the last. The
// face's first number is its corner count: 4 0 1 2 3 makes two triangles.
std::string ply_ascii(const char *last_vertex = "0 0 1 7", const char *face = "4 0 1 2 3") {
    return std::string(PLY_HEAD_ASCII) + "0 0 0 1\n1 0 0 2\n0 1 0 3\n" + last_vertex + "\n" + face +
           "\n";
}

// ply_binary_be: big-endian doubles, int counts, uint indices, with an
// element of edges to skip; faces says what the header claims.
Bytes ply_binary_be(const std::string &faces = "2", int index = 2, size_t cut = 0) {
    // Between vertices and faces stands an edge of 4 + 1 + 2 * 2 = 9 bytes, its length known only
    // from its list's count. A reader that steps over it wrongly takes the faces from the wrong
    // place.
    std::string head = "ply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty double x\n"
                       "property double y\nproperty double z\nelement edge 1\nproperty int a\n"
                       "property list uchar short extra\nelement face " +
                       faces + "\nproperty list int uint vertex_index\nend_header\n";
    Bytes b = text(head);
    const double v[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    for (double c : v) putd_be(b, c);
    putbe(b, 5, 4), b.push_back(2), putbe(b, 1, 2), putbe(b, 2, 2); // the edge
    // Two faces are written whatever the header claims. With 3 vertices, index 2 is the last good
    // one and 3 the first out of range.
    for (int f = 0; f < 2; ++f) {
        putbe(b, 3, 4);
        putbe(b, 0, 4), putbe(b, 1, 4), putbe(b, uint64_t(index), 4);
    }
    // A cut of 3 leaves one byte of the last index.
    b.resize(b.size() - cut);
    return b;
}

Bytes ply_binary_le() {
    Bytes b = text("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                   "property float y\nproperty float z\nelement face 1\n"
                   "property list uchar int vertex_indices\nend_header\n");
    for (float c : TRI[0]) putf(b, c);
    b.push_back(3), put32(b, 0), put32(b, 1), put32(b, 2);
    return b;
}

const char *OBJ = "# a square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// A glTF triangle: three float positions, its buffer given by uri.
const char *GLTF_HEAD = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"mesh":0,"translation":[10,0,0]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],"buffers":[{"byteLength":36)";

// 9 floats of 4 bytes make the 36 that GLTF_HEAD gives as the buffer's length; the two must change
// together.
Bytes triangle_bin() {
    Bytes b;
    for (float c : TRI[0]) putf(b, c);
    return b;
}

// GLTF_HEAD stops inside the buffer's object, so that the uri can be added before it is closed. An
// empty uri writes none, as a GLB needs: its buffer is the binary chunk.
std::string gltf(const std::string &uri) {
    std::string s = GLTF_HEAD;
    if (!uri.empty()) s += ",\"uri\":\"" + uri + "\"";
    return s + "}]}";
}

std::string base64(const Bytes &b) {
    static const char *t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    for (size_t i = 0; i < b.size(); i += 3) {
        // Three bytes become four characters; missing ones count as 0 and are shown as =. The lone
        // byte 0x4D gives T (19), Q (16) and ==.
        uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? uint32_t(b[i + 1]) << 8 : 0) |
                     (i + 2 < b.size() ? b[i + 2] : 0);
        s += t[v >> 18 & 63];
        s += t[v >> 12 & 63];
        s += i + 1 < b.size() ? t[v >> 6 & 63] : '=';
        s += i + 2 < b.size() ? t[v & 63] : '=';
    }
    return s;
}

Bytes glb(bool cut = false) {
    std::string json = gltf("");
    while (json.size() % 4) json += ' ';
    Bytes bin = triangle_bin();
    Bytes b = text("glTF");
    put32(b, 2);
    // The 12 byte header, then two chunks, each behind 8 bytes of length and type. GLB wants
    // chunks in multiples of 4 bytes: the JSON was padded with spaces, and the buffer's 36 need
    // nothing.
    put32(b, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    put32(b, uint32_t(json.size()));
    put32(b, 0x4E4F534A);
    b.insert(b.end(), json.begin(), json.end());
    put32(b, uint32_t(bin.size()));
    put32(b, 0x004E4942);
    b.insert(b.end(), bin.begin(), bin.end());
    // The lengths stay as written: the binary chunk claims 36 bytes and 16 are left.
    if (cut) b.resize(b.size() - 20);
    return b;
}

// glb_long_chunk: a GLB whose JSON chunk claims nearly 4 GB.
Bytes glb_long_chunk() {
    Bytes b = glb();
    // Bytes 12 to 15 hold the JSON chunk's length, lowest byte first: 0xEFFFFFFF, or 4026531839.
    // The file's own length stays true, so only the chunk's is out of bounds.
    b[12] = b[13] = b[14] = 0xFF, b[15] = 0xEF;
    return b;
}

// The ending of file matters: the same OBJ text is a square as a.obj and refused as a.3ds.
// triangles is 0 for each refusal, and is checked then too.
struct ReaderCase {
    const char *name, *file;
    Bytes bytes;
    int want;
    size_t triangles; // when read
};

} // namespace

TEST(SceneReaders, EachFileItsTrianglesOrItsRefusal) {
    // 2^31 triangles of 50 bytes need 25 * 2^32 bytes, which is 0 in 32 bits: a size reckoned that
    // way would let the 184 byte file pass as long enough.
    Bytes two_to_31 = stl_binary(0x80000000u), cut_stl = stl_binary(2);
    cut_stl.pop_back();
    // The text measured by strlen must match the start of PLY_HEAD_ASCII up to the vertex count,
    // whose one digit is replaced. No vertex row follows.
    Bytes big_ply = text(
        std::string(PLY_HEAD_ASCII)
            .replace(std::strlen("ply\nformat ascii 1.0\ncomment made by hand\nelement vertex "), 1,
                     "2147483648"));
    // nan and inf are spellings a number parser may accept, so they have a refusal of their own,
    // while a word such as one makes the file no model. A binary STL may begin with solid, which
    // also opens an ASCII one, so that word alone cannot decide.
    const ReaderCase cases[] = {
        {"binary STL", "a.stl", stl_binary(2), SCENE_OK, 2},
        {"binary STL that begins with solid", "a.STL", stl_binary(2, 0, -1, "solid but binary"),
         SCENE_OK, 2},
        {"binary STL cut short", "a.stl", cut_stl, SCENE_TRUNCATED, 0},
        {"binary STL announcing 2^31 triangles", "a.stl", two_to_31, SCENE_TRUNCATED, 0},
        {"binary STL with a NaN", "a.stl", stl_binary(2, NAN, 4), SCENE_BAD_NUMBER, 0},
        {"binary STL with an infinity", "a.stl", stl_binary(2, -INFINITY, 13), SCENE_BAD_NUMBER, 0},
        {"binary STL of no triangle", "a.stl", stl_binary(0), SCENE_NO_TRIANGLES, 0},
        {"header alone", "a.stl", Bytes(40, 'x'), SCENE_TRUNCATED, 0},
        {"ASCII STL", "a.stl", text(stl_ascii_text()), SCENE_OK, 2},
        {"ASCII STL without its end", "a.stl", text(stl_ascii_text("0 1 0", false)),
         SCENE_TRUNCATED, 0},
        {"ASCII STL cut inside a vertex", "a.stl",
         text("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0"), SCENE_TRUNCATED, 0},
        {"ASCII STL with nan", "a.stl", text(stl_ascii_text("0 nan 0")), SCENE_BAD_NUMBER, 0},
        {"ASCII STL with a word for a number", "a.stl", text(stl_ascii_text("0 one 0")),
         SCENE_NOT_MODEL, 0},
        {"ASCII PLY, a square", "a.ply", text(ply_ascii()), SCENE_OK, 2},
        {"ASCII PLY with inf", "a.ply", text(ply_ascii("0 0 inf 7")), SCENE_BAD_NUMBER, 0},
        {"ASCII PLY, index out of range", "a.ply", text(ply_ascii("0 0 1 7", "3 0 1 4")),
         SCENE_BAD_INDEX, 0},
        {"ASCII PLY, negative index", "a.ply", text(ply_ascii("0 0 1 7", "3 0 -1 2")),
         SCENE_BAD_INDEX, 0},
        {"ASCII PLY cut in a face", "a.ply", text(ply_ascii("0 0 1 7", "4 0 1")), SCENE_TRUNCATED,
         0},
        {"ASCII PLY announcing 2^31 vertices", "a.ply", big_ply, SCENE_TRUNCATED, 0},
        {"PLY header without its end", "a.ply", text("ply\nformat ascii 1.0\nelement vertex 1\n"),
         SCENE_TRUNCATED, 0},
        {"PLY of an unknown format", "a.ply", text("ply\nformat zip 1.0\nend_header\n"),
         SCENE_NOT_MODEL, 0},
        {"big-endian PLY, doubles and a skipped element", "a.ply", ply_binary_be(), SCENE_OK, 2},
        {"little-endian PLY", "a.ply", ply_binary_le(), SCENE_OK, 1},
        {"big-endian PLY cut short", "a.ply", ply_binary_be("2", 2, 3), SCENE_TRUNCATED, 0},
        {"big-endian PLY announcing 2^31 faces", "a.ply", ply_binary_be("2147483648"),
         SCENE_TRUNCATED, 0},
        {"big-endian PLY, index out of range", "a.ply", ply_binary_be("2", 3), SCENE_BAD_INDEX, 0},
        {"OBJ, a square", "a.obj", text(OBJ), SCENE_OK, 2},
        {"OBJ, index out of range", "a.obj", text(std::string(OBJ) + "f 1 2 9\n"), SCENE_BAD_INDEX,
         0},
        {"OBJ with nan", "a.obj", text("v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n"), SCENE_BAD_NUMBER,
         0},
        {"OBJ with an indented inf", "a.obj", text("v 0 0 0\n  v 1 0 0\n\tv 0 inf 0\nf 1 2 3\n"),
         SCENE_BAD_NUMBER, 0},
        {"OBJ of no face", "a.obj", text("v 0 0 0\n"), SCENE_NO_TRIANGLES, 0},
        {"glTF, buffer inside", "a.gltf",
         text(gltf("data:application/octet-stream;base64," + base64(triangle_bin()))), SCENE_OK, 1},
        {"glTF, buffer beside it", "a.gltf", text(gltf("tri.bin")), SCENE_OK, 1},
        {"glTF, buffer missing", "a.gltf", text(gltf("gone.bin")), SCENE_MISSING_FILE, 0},
        {"glTF, buffer above its folder", "a.gltf", text(gltf("../tri.bin")), SCENE_OUTSIDE_FILE,
         0},
        {"glTF, buffer at an absolute path", "a.gltf", text(gltf("/etc/tri.bin")),
         SCENE_OUTSIDE_FILE, 0},
        {"glTF, buffer at a URL", "a.gltf", text(gltf("http://example.com/tri.bin")),
         SCENE_OUTSIDE_FILE, 0},
        {"glTF, not JSON", "a.gltf", text("{\"asset\":"), SCENE_NOT_MODEL, 0},
        {"GLB", "a.glb", glb(), SCENE_OK, 1},
        {"GLB cut short", "a.glb", glb(true), SCENE_TRUNCATED, 0},
        {"GLB announcing a chunk past its end", "a.glb", glb_long_chunk(), SCENE_TRUNCATED, 0},
        {"unknown ending", "a.3ds", text(OBJ), SCENE_NOT_MODEL, 0},
    };
    std::map<std::string, Bytes> folder = {{"tri.bin", triangle_bin()}};
    std::vector<std::string> asked;
    // The folder as the readers see it: false for a name it lacks, which must come back as
    // SCENE_MISSING_FILE. The name is noted before the lookup, so asking for a wrong one shows
    // even when nothing is found.
    SceneFiles files = [&](const std::string &name, Bytes *b) {
        asked.push_back(name);
        auto it = folder.find(name);
        if (it == folder.end()) return false;
        *b = it->second;
        return true;
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        m.tri = {1, 2, 3}; // a reader starts afresh
        asked.clear();
        EXPECT_EQ(mesh_read_model(c.file, c.bytes.data(), c.bytes.size(), files, &m), c.want);
        // The triangle put in above would show here as 1 if a refused file left it standing.
        EXPECT_EQ(m.triangles(), c.triangles);
        if (c.want == SCENE_OK) {
            EXPECT_EQ(mesh_check(m), SCENE_OK);
        }
        // No name outside the folder ever reaches the caller.
        for (const std::string &n : asked) EXPECT_TRUE(scene_local_name(n)) << n;
    }
}

TEST(SceneReaders, CoordinatesAsWritten) {
    // The same square through each reader; glTF's node moves it by 10 in x.
    struct Case {
        const char *file;
        Bytes bytes;
        std::vector<float> xyz;
    } cases[] = {
        {"a.obj", text(OBJ), {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
        {"a.ply", text(ply_ascii()), {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"b.ply", ply_binary_be(), {0, 0, 0, 2, 0, 0, 0, 2, 0}},
        {"a.glb", glb(), {10, 0, 0, 11, 0, 0, 10, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Mesh m;
        // No way to fetch files is given: none of these four names another, as the GLB carries its
        // buffer inside.
        ASSERT_EQ(mesh_read_model(c.file, c.bytes.data(), c.bytes.size(), nullptr, &m), SCENE_OK);
        EXPECT_EQ(m.xyz, c.xyz);
    }
    Mesh m;
    Bytes stl = stl_binary(2);
    ASSERT_EQ(mesh_read_stl(stl.data(), stl.size(), &m), SCENE_OK);
    // An STL has no shared corners, so the 18 coordinates stand in file order: i = 13 is
    // TRI[1][4].
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(m.xyz[i], TRI[i / 9][i % 9]);
    // The quad 0 1 2 3 is the fan 0 1 2, 0 2 3.
    Bytes ply = text(ply_ascii());
    ASSERT_EQ(mesh_read_ply(ply.data(), ply.size(), &m), SCENE_OK);
    EXPECT_EQ(m.tri, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(SceneReaders, TheTriangleLimit) {
    // Faces of 255 corners with one-byte indices: 253 triangles in 256
    // bytes, so that a file just over the limit stays small. One face fewer
    // than that is read.
    for (bool over : {false, true}) {
        // The most faces that fit: were the limit 1000, 3 faces would give 759 triangles and a
        // fourth 1012.
        uint64_t faces = SCENE_TRIANGLES_MAX / 253 + (over ? 1 : 0);
        Bytes b = text("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                       "property float y\nproperty float z\nelement face " +
                       std::to_string(faces) +
                       "\nproperty list uchar uchar vertex_indices\nend_header\n");
        for (float c : TRI[0]) putf(b, c);
        for (uint64_t f = 0; f < faces; ++f) {
            b.push_back(255);
            // The 255 corners run 0 1 2 through the three vertices 85 times, so no index is out of
            // range. Many fan triangles name a vertex twice, such as 0 2 0, and must still be
            // counted.
            for (int k = 0; k < 255; ++k) b.push_back(uint8_t(k % 3));
        }
        Mesh m;
        EXPECT_EQ(mesh_read_ply(b.data(), b.size(), &m), over ? SCENE_TOO_MANY : SCENE_OK);
        EXPECT_EQ(m.triangles(), over ? 0 : faces * 253);
    }
}

TEST(SceneReaders, LocalNames) {
    // Two dots count only as a whole step of a path: a..b.bin is a plain name.
    for (const char *ok : {"a.bin", "sub/a.bin", "a..b.bin", "./a.bin"})
        EXPECT_TRUE(scene_local_name(ok)) << ok;
    // sub/../../a.bin goes down one folder and up two, so its first step alone tells nothing.
    // Backslashes and drive letters must be refused on every platform the test runs on.
    for (const char *no : {"", "/a.bin", "../a.bin", "sub/../../a.bin", "sub\\..\\a.bin", "C:a.bin",
                           "http://host/a.bin", "file:///a.bin", "\\\\host\\a.bin"})
        EXPECT_FALSE(scene_local_name(no)) << no;
}
