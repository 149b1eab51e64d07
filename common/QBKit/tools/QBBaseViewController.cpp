#include "common/QBKit/tools/QBBaseViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/filters/QBBoxFilter.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/tools/QBViewControllerModule.h"
#include "common/QBKit/view/QBView.h"

#include <opencv2/core.hpp>

#include <cmath>

QBBaseViewController::QBBaseViewController(QBViewHost& host) : QBViewController(host) {}

QBBaseViewController::~QBBaseViewController() = default;

std::shared_ptr<QBTexture> QBBaseViewController::contentTextureForQBView()
{
    return QBGlobalState::currentState()->commonContentTexture;
}

std::optional<QBViewState> QBBaseViewController::stateForQBView()
{
    return QBGlobalState::currentState()->viewState;
}

void QBBaseViewController::viewDidLoad()
{
    helpModule_ = qbBaseViewControllerCustomHelpModule();
    if (helpModule_)
        addModule(helpModule_);
    qbBaseViewControllerAddModules();
    QBViewController::viewDidLoad();
}

void QBBaseViewController::qbViewPreSetup()
{
    qbBaseViewControllerQBViewPreSetup(*qbView());
}

void QBBaseViewController::qbViewPostSetup()
{
    prepareBackgroundTexture();
    qbBaseViewControllerQBViewPostSetup(*qbView());
}

void QBBaseViewController::prepareBackgroundTexture()
{
    chrome().setBackgroundImage(qbBaseViewControllerUIBackgroundImage());
    cv::Mat picture = qbBaseViewControllerGLBackgroundImage();
    if (picture.empty())
        picture = cv::Mat(1, 1, CV_8UC4, cv::Scalar::all(0));
    auto state = QBGlobalState::currentState();
    auto& texture = state->commonBackgroundTexture;
    // Screens come and go often with the same background: reuse the texture
    // rather than allocate a new one each time.
    const bool reused = texture && texture->width() == picture.cols && texture->height() == picture.rows
        && texture->reloadFromMat(picture);
    if (!reused)
        texture = QBCachedTexture::createWithMat(picture);
    qbView()->setBackgroundTexture(texture, true);
}

void QBBaseViewController::viewDidAppear(bool animated)
{
    QBViewController::viewDidAppear(animated);
    // Help opens by itself only the first time a screen of this class is shown.
    if (QBGlobalState::currentState()->reportEvent(helpShownKey()) && !helpFilename().empty())
        chrome().showHelp(helpFilename(), 0.25);
}

cv::Mat QBBaseViewController::helpBackgroundImage()
{
    if (!qbViewReady())
        return {};
    const std::shared_ptr<QBTexture> snapshot = qbView()->snapshotView(0.5);
    if (!snapshot || snapshot->width() < 1 || snapshot->height() < 1)
        return {};
    // Two box iterations at about the geometric mean of the sides: soft
    // enough that the page's text is never fighting the picture behind it.
    QBBoxFilter filter;
    const double side = std::round(std::sqrt(static_cast<double>(snapshot->width()) * snapshot->height()));
    const std::shared_ptr<QBTexture> blurred = filter.separableFilterOnTexture(snapshot, 2, side);
    const std::shared_ptr<QBImage> image = blurred ? blurred->qbImage() : nullptr;
    if (!image || image->image.empty())
        return {};
    // A frame of the view is read bottom row first.
    cv::Mat upright;
    cv::flip(image->image, upright, 0);
    return upright;
}

void QBBaseViewController::viewWillDisappear(bool animated)
{
    // The next screen starts where this one ended.
    if (qbViewReady())
        QBGlobalState::currentState()->viewState = qbView()->state();
    QBViewController::viewWillDisappear(animated);
}

void QBBaseViewController::didRotateFromInterfaceOrientation(QBInterfaceOrientation orientation)
{
    QBViewController::didRotateFromInterfaceOrientation(orientation);
    if (qbViewReady())
        prepareBackgroundTexture();
}
