/*
 * Each maker builds its brush controller on the given view host and hands ownership to the caller
 * as the common QBFeatureViewController base. That is the form VelloraRegisterBrushTools passes to
 * the tool factory.
 */
#include "Vellora/tools/VelloraBrushTools.h"

#include "Vellora/tools/brush/DefocusViewController.h"
#include "Vellora/tools/brush/DetailsViewController.h"
#include "Vellora/tools/brush/SmoothViewController.h"
#include "Vellora/tools/brush/ToothbrushViewController.h"

std::unique_ptr<QBFeatureViewController> makeToothbrushViewController(QBViewHost& host)
{
    return std::make_unique<ToothbrushViewController>(host);
}

std::unique_ptr<QBFeatureViewController> makeSmoothViewController(QBViewHost& host)
{
    return std::make_unique<SmoothViewController>(host);
}

std::unique_ptr<QBFeatureViewController> makeDetailsViewController(QBViewHost& host)
{
    return std::make_unique<DetailsViewController>(host);
}

std::unique_ptr<QBFeatureViewController> makeDefocusViewController(QBViewHost& host)
{
    return std::make_unique<DefocusViewController>(host);
}
