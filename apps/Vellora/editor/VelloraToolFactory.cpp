/*
 * Keeps one maker per feature number, in a std::map ordered by number; an empty maker removes the
 * entry.
 */
#include "apps/Vellora/editor/VelloraToolFactory.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/tools/QBFeatureViewController.h"

void VelloraToolFactory::registerTool(unsigned feature, Maker maker)
{
    // Any number from kVelloraFeatureCount upward raises, before the map is touched.
    if (feature >= kVelloraFeatureCount)
        QBRaiseInternalInconsistency("Trying to register inexistent feature %u", feature);
    if (maker)
        makers_[feature] = std::move(maker);
    else
        makers_.erase(feature);
}

bool VelloraToolFactory::hasTool(unsigned feature) const
{
    return makers_.count(feature) > 0;
}

std::unique_ptr<QBFeatureViewController> VelloraToolFactory::makeTool(unsigned feature, QBViewHost& host) const
{
    const auto found = makers_.find(feature);
    // An unregistered feature gives null; a registered maker may also return null.
    return found == makers_.end() ? nullptr : found->second(host);
}

std::vector<VelloraFeature> VelloraToolFactory::availableFeatures() const
{
    std::vector<VelloraFeature> features;
    // The map iterates in ascending key order, so the list comes out sorted.
    for (const auto& [feature, maker] : makers_)
        features.push_back(static_cast<VelloraFeature>(feature));
    return features;
}
