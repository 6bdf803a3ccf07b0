#include "scene/import.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// DroppedFaces: hears the library's warnings while it reads, for the one that
// says it left out faces whose indices name no vertex: it mends such a file
// in silence, which would draw a model with holes where it is damaged.
class DroppedFaces : public Assimp::LogStream {
  public:
    bool heard = false;
    void write(const char *message) override {
        if (std::strstr(message, "out-of-range indices")) heard = true;
    }
};

// Listening: DroppedFaces attached to the library's logger while one file is read.
struct Listening {
    DroppedFaces stream;
    Listening() {
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
        Assimp::DefaultLogger::get()->attachStream(&stream, Assimp::Logger::Warn);
    }
    ~Listening() {
        Assimp::DefaultLogger::get()->detachStream(&stream, Assimp::Logger::Warn);
        Assimp::DefaultLogger::kill();
    }
};

// Bytes: a file's bytes as assimp reads them.
class Bytes : public Assimp::IOStream {
  public:
    explicit Bytes(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    size_t Read(void *buffer, size_t size, size_t count) override {
        if (size == 0) return 0;
        size_t n = std::min(count, (bytes.size() - at) / size);
        if (n) std::memcpy(buffer, bytes.data() + at, n * size);
        at += n * size;
        return n;
    }
    size_t Write(const void *, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? at : bytes.size();
        if (offset > bytes.size() - base) return aiReturn_FAILURE;
        at = base + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return at; }
    size_t FileSize() const override { return bytes.size(); }
    void Flush() override {}

  private:
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

// Folder: the files assimp may open: those of the model's own folder, read,
// never written.
class Folder : public Assimp::IOSystem {
  public:
    explicit Folder(const SceneFiles &f) : files(f) {}
    bool Exists(const char *name) const override {
        std::vector<uint8_t> ignored;
        return allowed(name) && files && files(name, &ignored);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *name, const char *mode) override {
        if (!allowed(name) || std::strchr(mode, 'w') || std::strchr(mode, 'a')) return nullptr;
        std::vector<uint8_t> b;
        if (!files || !files(name, &b)) {
            missing = true;
            return nullptr;
        }
        return new Bytes(std::move(b));
    }
    void Close(Assimp::IOStream *f) override { delete f; }
    bool ComparePaths(const char *a, const char *b) const override {
        return std::strcmp(a, b) == 0;
    }

    mutable bool outside = false; // a name outside the folder was asked for
    bool missing = false;         // a file of the folder was asked for and is not there

  private:
    bool allowed(const char *name) const {
        bool ok = scene_local_name(name);
        outside |= !ok;
        return ok;
    }
    SceneFiles files;
};

bool ends_with(const std::string &name, const char *end) {
    size_t n = std::strlen(end);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != end[i])
            return false;
    return true;
}

} // namespace

int mesh_read_gltf(const uint8_t *data, size_t size, bool binary, const SceneFiles &files,
                   Mesh *out) {
    *out = Mesh();
    // The first gate: a .glb's header and chunks within the file (the
    // library would reserve what a chunk announces before it reads it), a
    // .gltf's opening brace.
    if (binary) {
        auto le = [data](size_t at) {
            return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                   uint32_t(data[at + 3]) << 24;
        };
        if (size < 12 || std::memcmp(data, "glTF", 4) || le(4) != 2) return SCENE_NOT_MODEL;
        if (le(8) > size) return SCENE_TRUNCATED;
        if (le(8) < 20) return SCENE_NOT_MODEL; // not even its JSON chunk
        for (size_t at = 12; at < le(8);) {
            if (le(8) - at < 8 || le(at) > le(8) - at - 8) return SCENE_TRUNCATED;
            at += 8 + size_t(le(at));
        }
    } else {
        size_t i = 0;
        if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3; // a BOM
        while (i < size &&
               (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
            ++i;
        if (i == size || data[i] != '{') return SCENE_NOT_MODEL;
    }
    Assimp::Importer importer;
    // Only the glTF 2.0 importer may see the bytes: the library would
    // otherwise hand a file that reader refuses to each of its other forty.
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc *d = importer.GetImporterInfo(i);
        if (d && std::strcmp(d->mName, "glTF2 Importer") == 0) continue;
        Assimp::BaseImporter *other = importer.GetImporter(i);
        if (importer.UnregisterLoader(other) == AI_SUCCESS) delete other;
    }
    if (importer.GetImporterCount() != 1) return SCENE_NOT_MODEL;
    Folder *folder = new Folder(files); // the importer owns it
    importer.SetIOHandler(folder);
    Listening listening;
    const aiScene *scene = importer.ReadFileFromMemory(
        data, size, aiProcess_Triangulate | aiProcess_PreTransformVertices,
        binary ? "glb" : "gltf");
    if (folder->outside) return SCENE_OUTSIDE_FILE;
    if (folder->missing) return SCENE_MISSING_FILE;
    if (listening.stream.heard) return SCENE_BAD_INDEX;
    if (!scene) return SCENE_NOT_MODEL;
    uint64_t triangles = 0, vertices = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        vertices += mesh->mNumVertices;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            triangles += mesh->mFaces[f].mNumIndices == 3;
    }
    if (triangles > SCENE_TRIANGLES_MAX) return SCENE_TOO_MANY;
    if (vertices > uint64_t(UINT32_MAX)) return SCENE_TOO_MANY;
    out->xyz.reserve(vertices * 3);
    out->tri.reserve(triangles * 3);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        uint32_t base = uint32_t(out->vertices());
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            out->xyz.insert(out->xyz.end(),
                            {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            for (int k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= mesh->mNumVertices) {
                    *out = Mesh();
                    return SCENE_BAD_INDEX;
                }
                out->tri.push_back(base + face.mIndices[k]);
            }
        }
    }
    int r = mesh_check(*out);
    if (r != SCENE_OK) *out = Mesh();
    return r;
}

int mesh_read_model(const std::string &name, const uint8_t *data, size_t size,
                    const SceneFiles &files, Mesh *out) {
    if (ends_with(name, ".stl")) return mesh_read_stl(data, size, out);
    if (ends_with(name, ".ply")) return mesh_read_ply(data, size, out);
    if (ends_with(name, ".obj")) return mesh_read_obj(data, size, out);
    if (ends_with(name, ".gltf")) return mesh_read_gltf(data, size, false, files, out);
    if (ends_with(name, ".glb")) return mesh_read_gltf(data, size, true, files, out);
    *out = Mesh();
    return SCENE_NOT_MODEL;
}
