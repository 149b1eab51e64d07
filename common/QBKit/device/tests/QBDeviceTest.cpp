/*
 * Checks how QBDevice combines driver facts with bundled per-device values: texture and image size
 * limits, device types from model identifiers and renderers, finger size and idiom blocks, plus
 * one run against the real GL context. Most tests build QBDeviceFacts by hand through facts(), so
 * their results do not depend on the machine.
 */
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Every fact set reports the half-float extension and 32 texture units, so the tests vary only the
// bundled values. A null values argument leaves deviceDependentValues as default-constructed.
QBDeviceFacts facts(const std::string& platformName, int glMaxTextureSize, nlohmann::json values = nullptr)
{
    QBDeviceFacts result;
    result.platformName = platformName;
    result.glRenderer = "Mesa Intel(R) Graphics";
    result.glExtensions = "GL_OES_texture_float GL_EXT_color_buffer_half_float";
    result.glMaxTextureSize = glMaxTextureSize;
    result.glMaxCombinedTextureUnits = 32;
    if (!values.is_null())
        result.deviceDependentValues = values;
    return result;
}

TEST(QBDeviceTest, WithoutBundledValuesTheDriverDecides)
{
    QBDevice device(facts("Some Laptop", 4096), false);
    EXPECT_EQ(device.deviceType(), QBDeviceLinux);
    EXPECT_EQ(device.maxTextureSize(), 4096u);
    // With no bundled values, all three image sizes follow the texture area: 4096 * 4096 =
    // 16777216 pixels.
    EXPECT_EQ(device.maxSafeImageSizeInPixels(), 16777216.0);
    EXPECT_EQ(device.maxPossibleImageSizeInPixels(), 16777216.0);
    EXPECT_EQ(device.downsampledImageSizeInPixels(), 16777216.0);
    EXPECT_EQ(device.maxTextureUnits(), 32u);
    EXPECT_TRUE(device.canWriteHalfFloatTextures());
    EXPECT_FALSE(device.hasPreSGX543GPU());
}

TEST(QBDeviceTest, BundledTextureLimitAgainstTheDriver)
{
    const nlohmann::json simulatorValues = {{"QBDeviceSimulatorIPhone", {{"Maximal Texture Size", 8192}}}};
    const nlohmann::json linuxValues = {{"QBDeviceLinux", {{"Maximal Texture Size", 8192}}}};
    const nlohmann::json smallLinuxValues = {{"QBDeviceLinux", {{"Maximal Texture Size", 2048}}}};
    struct Case {
        const char* name;
        QBDeviceFacts facts;
        unsigned expected;
    };
    const Case cases[] = {
        // A listed model's value wins, even over a smaller driver limit.
        {"known model", facts("x86_64", 4096, simulatorValues), 8192},
        // On Linux (and unknown devices) the smaller of the two holds.
        {"linux listing above the driver", facts("Desktop", 4096, linuxValues), 4096},
        {"linux listing below the driver", facts("Desktop", 4096, smallLinuxValues), 2048},
        {"unknown tablet", facts("iPad99,9", 4096, {{"QBDeviceUnknownIPad", {{"Maximal Texture Size", 2048}}}}), 2048},
    };
    for (const auto& c : cases) {
        QBDevice device(c.facts, false);
        EXPECT_EQ(device.maxTextureSize(), c.expected) << c.name;
    }
}

TEST(QBDeviceTest, ImageSizeLimitsAreBoundedByTheTextureArea)
{
    // Each bundled value here breaks a different rule, so each assertion below shows one rule at
    // work.
    const nlohmann::json values = {{"QBDeviceLinux",
        {{"Maximal Safe Image Size In Pixels", 4194304}, {"Maximal Possible Image Size In Pixels", 99999999},
            {"Downsampled Image Size In Pixels", 8000000}, {"Allow Half Float Textures", false},
            {"Maximal Number of Texture Units", "eight"}}}};
    QBDevice device(facts("Desktop", 4096, values), false);
    EXPECT_EQ(device.maxSafeImageSizeInPixels(), 4194304.0);
    // The listed 99999999 is cut to the texture area, 4096 * 4096 = 16777216.
    EXPECT_EQ(device.maxPossibleImageSizeInPixels(), 16777216.0);
    EXPECT_EQ(device.downsampledImageSizeInPixels(), 4194304.0) << "never above the safe size";
    EXPECT_FALSE(device.canWriteHalfFloatTextures()) << "the bundled value wins over the extension";
    EXPECT_TRUE(device.hasPreSGX543GPU());
    EXPECT_EQ(device.maxTextureUnits(), 32u) << "only numbers are taken";
}

TEST(QBDeviceTest, TypesFromModelIdentifiersAndRenderers)
{
    struct Case {
        const char* platformName;
        const char* modelName;
        const char* renderer;
        QBDeviceType type;
        const char* typeString;
        double fingerSize;
    };
    const Case cases[] = {
        {"x86_64", "iPad Simulator", "", QBDeviceSimulatorIPad, "QBDeviceSimulatorIPad", 132 * 0.63},
        {"i386", "iPhone Simulator", "", QBDeviceSimulatorIPhone, "QBDeviceSimulatorIPhone", 163 * 0.63},
        {"iPad42,1", "", "", QBDeviceUnknownIPad, "QBDeviceUnknownIPad", 132 * 0.63},
        {"iPod42,1", "", "", QBDeviceUnknownIPod, "QBDeviceUnknownIPod", 163 * 0.63},
        {"Pine64 PineTab2", "", "Mali-G52 (Panfrost)", QBDeviceLinux, "QBDeviceLinux", 163 * 0.63},
        {"Standard PC", "", "llvmpipe (LLVM 15.0.6, 256 bits)", QBDeviceLinuxSoftwareRenderer,
            "QBDeviceLinuxSoftwareRenderer", 163 * 0.63},
    };
    for (const auto& c : cases) {
        QBDeviceFacts f = facts(c.platformName, 4096);
        f.modelName = c.modelName;
        f.glRenderer = c.renderer;
        QBDevice device(f, true);
        EXPECT_EQ(device.deviceType(), c.type) << c.platformName;
        EXPECT_EQ(device.deviceTypeString(), c.typeString) << c.platformName;
        EXPECT_DOUBLE_EQ(device.fingerSizeOnDevice(), c.fingerSize) << c.platformName;
        EXPECT_TRUE(device.isPhoneTarget());
        // A measured screen sizes the finger where a point is the toolkit's
        // logical pixel (Linux); the tablet and phone types keep their tables.
        const bool measured = c.type == QBDeviceLinux || c.type == QBDeviceLinuxSoftwareRenderer;
        // At 96 points per inch, the Linux types expect 96 * 0.63 = 60.48.
        device.setScreenPointsPerInch(96);
        EXPECT_DOUBLE_EQ(device.fingerSizeOnDevice(), measured ? 96 * 0.63 : c.fingerSize) << c.platformName;
    }
}

TEST(QBDeviceTest, IdiomBlocksRunByIdiom)
{
    QBDeviceFacts f = facts("Desktop", 4096);
    f.padIdiom = false;
    QBDevice phone(f, false);
    std::string ran;
    // With padIdiom false, only the first block given to iPhone runs and iPad skips its block, so
    // ran holds just "phone".
    phone.iPhone([&] { ran += "phone"; }, [&] { ran += "pad"; });
    phone.iPad([&] { ran += "pad"; });
    EXPECT_EQ(ran, "phone");
    EXPECT_TRUE(phone.isPhoneIdiom());
}

class QBDeviceOnThisMachineTest : public QBGLTest {};

TEST_F(QBDeviceOnThisMachineTest, SoftwareRendererGetsConservativeBundledLimits)
{
    // platformFacts reads the real driver, so this test needs the GL fixture, and its expectations
    // hold only for the llvmpipe renderer named in the assertion.
    QBDevice device(QBDevice::platformFacts(), false);
    ASSERT_EQ(device.deviceType(), QBDeviceLinuxSoftwareRenderer) << "CI renders with llvmpipe";
    EXPECT_EQ(device.maxTextureSize(), 4096u);
    EXPECT_EQ(device.maxSafeImageSizeInPixels(), 4194304.0);
    EXPECT_GT(device.maxTextureUnits(), 0u);
    // Total memory only has to exceed half the free memory, a loose bound.
    EXPECT_GT(QBDevice::totalSystemMemoryBytes(), QBDevice::freeSystemMemoryBytes() / 2);
    EXPECT_TRUE(QBDevice::systemVersionGreaterThan("0.1"));
}

}  // namespace
