/*
 * Finds an artwork picture in the application's resources by splitting its name at the last dot
 * into resource name and extension, then decodes it as PNG.
 */
#include "apps/Vellora/export/BeforeAfterPictures.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/storage/QBResources.h"

namespace BeforeAfterPictures {

CairoSurface load(const std::string& name)
{
    // A name without a dot is reported as missing.
    const auto dot = name.rfind('.');
    const auto path = dot == std::string::npos ? std::nullopt
                                                : QBResources::pathForResource(name.substr(0, dot), name.substr(dot + 1));
    if (!path) {
        QBLogWarning("Before/after picture %s is missing", name.c_str());
        return nullptr;
    }
    CairoSurface surface = cairoSurfaceFromPNGFile(*path);
    if (!surface)
        QBLogWarning("Before/after picture %s does not decode", name.c_str());
    return surface;
}

}  // namespace BeforeAfterPictures
