/*
 * Builds a tool button's control name from its feature number.
 */
#include "apps/Vellora/editor/VelloraEditorChrome.h"

namespace VelloraEditorControl {

std::string featureButton(unsigned feature)
{
    return "featureButton." + std::to_string(feature);
}

}  // namespace VelloraEditorControl
