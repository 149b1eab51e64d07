#pragma once
// Makers of the four brush retouch tools, for the editor's tool factory:
// Whiten (feature 1), Smooth (2), Details (3) and Defocus (8).
#include "Vellora/editor/VelloraToolFactory.h"

#include <memory>

class QBFeatureViewController;
class QBViewHost;

std::unique_ptr<QBFeatureViewController> makeToothbrushViewController(QBViewHost& host);
std::unique_ptr<QBFeatureViewController> makeSmoothViewController(QBViewHost& host);
std::unique_ptr<QBFeatureViewController> makeDetailsViewController(QBViewHost& host);
std::unique_ptr<QBFeatureViewController> makeDefocusViewController(QBViewHost& host);

// Registers the four makers under their feature numbers. Inline so that the
// tools library does not need the editor's: the caller links both.
inline void VelloraRegisterBrushTools(VelloraToolFactory& factory)
{
    factory.registerTool(VelloraFeatureWhiten, makeToothbrushViewController);
    factory.registerTool(VelloraFeatureSmooth, makeSmoothViewController);
    factory.registerTool(VelloraFeatureDetails, makeDetailsViewController);
    factory.registerTool(VelloraFeatureDefocus, makeDefocusViewController);
}
