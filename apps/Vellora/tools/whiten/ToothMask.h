#pragma once
// Whiten's tooth mask: a per-pixel tooth likelihood kept in the alpha channel
// of the working picture while the tool is on screen, and taken out again
// before the picture is accepted, cancelled or stored.
#include <memory>

class QBTexture;
class QBTextureShader;

class ToothMask {
public:
    ToothMask();
    ~ToothMask();
    ToothMask(const ToothMask&) = delete;
    ToothMask& operator=(const ToothMask&) = delete;

    // Writes the likelihood into the picture's alpha channel (colour kept)
    // and sets its useAlphaChannel flag. A texture cannot be read while it is
    // being drawn into, so the program renders into a temporary texture that
    // is then copied back. False, with the picture unchanged, for a picture
    // that cannot be a render target (float precision, or half-float on a
    // device that cannot render into it).
    bool writeInto(const std::shared_ptr<QBTexture>& picture);

    // Sets the alpha channel back to 1 (colour untouched) and clears the
    // useAlphaChannel flag.
    static void clearFrom(const std::shared_ptr<QBTexture>& picture);

private:
    std::shared_ptr<QBTextureShader> shader_;  // made on first use
};
