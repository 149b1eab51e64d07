#pragma once
// Which tool each tool button opens. The application registers one maker per
// tool it has; a feature without a maker is not offered (its button stays
// disabled and transitionToFeature() does nothing for it).
#include "apps/Vellora/editor/VelloraFeature.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QBFeatureViewController;
class QBViewHost;

class VelloraToolFactory {
public:
    // Makes the tool on the editor's view host (the tool's canvas shows there
    // while it is presented).
    using Maker = std::function<std::unique_ptr<QBFeatureViewController>(QBViewHost& host)>;

    // Throws QBInternalInconsistency for a number above 10.
    void registerTool(unsigned feature, Maker maker);
    bool hasTool(unsigned feature) const;
    // Null when no maker is registered (or the maker gave none).
    std::unique_ptr<QBFeatureViewController> makeTool(unsigned feature, QBViewHost& host) const;
    // The registered features, ascending.
    std::vector<VelloraFeature> availableFeatures() const;

private:
    std::map<unsigned, Maker> makers_;
};
