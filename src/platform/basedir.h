#pragma once
// The three folders a path can be relative to. The runtime maps each to a directory on
// disk; the files service sets documents and caches, tests point them at temporary folders.
namespace platform {

enum class BaseDir {
    Resource,   // read-only game assets
    Documents,  // per-user, kept
    Caches,     // per-user, may be purged; never inside documents
    Temporary,
};

}  // namespace platform
