// Kept apart from files.cpp so that the file layer builds without the runtime (the fuzz
// targets compile it alone).
#include "platform/files.h"
#include "platform/runtime.h"

namespace platform {

void shareFolders(const Files& files, Runtime& runtime) {
    for (BaseDir base :
         {BaseDir::Documents, BaseDir::Caches, BaseDir::Temporary, BaseDir::Resource}) {
        runtime.setBaseDirectory(base, files.baseFolder(base));
    }
}

}  // namespace platform
