/*
 * Reads the scrambled property-list resource, unscrambles it when a key is given, decodes it, and
 * creates the theme and before-after composer whose class names it holds. Those classes come from
 * two process-wide registries, so registration has to happen before a load to have any effect. A
 * load first empties the settings and, only on success, swaps in the new dictionary and both
 * objects together under `mutex_`. Every accessor walks a dotted key path under the same mutex and
 * returns a copy, so callers never hold a reference into guarded data.
 */
#include "common/QBExport/QBExportSettings.h"

#include "common/QBExport/QBDataScrambling.h"
#include "common/QBKit/base/QBLogger.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBResources.h"

#include <libintl.h>

#include <algorithm>
#include <map>

namespace {

// The most bytes read from the settings resource (1 MiB).
constexpr size_t kMaxSettingsFileLength = size_t(1) << 20;
constexpr double kDefaultImageCompressionQuality = 1.0;
constexpr double kDefaultBeforeAfterImageMaximalDimensionSize = 2048;

// C++ cannot create a class from its name, so the classes the settings may
// name register a factory here.
template <typename Factory>
class ClassRegistry {
public:
    // A second registration under the same name replaces the first, so the later factory wins.
    void add(const std::string& name, Factory factory)
    {
        std::lock_guard lock(mutex_);
        factories_[name] = std::move(factory);
    }
    // Returns a copy, or an empty std::function for an unknown name (callers test it with
    // `!factory`). The caller then runs the factory outside this lock.
    Factory find(const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        const auto found = factories_.find(name);
        return found == factories_.end() ? Factory() : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory> factories_;
};

// A function-local static is built on first use with thread-safe initialisation, so registrations
// made from other translation units during static initialisation still find it.
ClassRegistry<QBExportSettings::ThemeFactory>& themeClasses()
{
    static ClassRegistry<QBExportSettings::ThemeFactory> registry;
    return registry;
}

ClassRegistry<QBExportSettings::BeforeAfterComposerFactory>& beforeAfterComposerClasses()
{
    static ClassRegistry<QBExportSettings::BeforeAfterComposerFactory> registry;
    return registry;
}

// Walks one segment at a time: "Mail.Subject" looks up "Mail", moves `start` past the dot, then
// looks up "Subject" and returns it. It yields null as soon as a step is not an object or a key is
// missing.
const nlohmann::json* valueForKeyPath(const nlohmann::json& dictionary, const std::string& keyPath)
{
    const nlohmann::json* value = &dictionary;
    size_t start = 0;
    while (true) {
        if (!value->is_object())
            return nullptr;
        const size_t dot = keyPath.find('.', start);
        // For the last segment `dot` is npos, and a length of npos makes substr take the rest of
        // the string.
        const auto found = value->find(keyPath.substr(start, dot == std::string::npos ? dot : dot - start));
        if (found == value->end())
            return nullptr;
        value = &*found;
        if (dot == std::string::npos)
            return value;
        start = dot + 1;
    }
}

// The object of the class the settings name at `keyPath`, when registered.
template <typename Factory>
auto instantiateNamedClass(const nlohmann::json& settings, const std::string& keyPath,
    const ClassRegistry<Factory>& registry) -> decltype(Factory()())
{
    // An absent, non-string or empty name simply yields null; only a name that is not registered
    // is logged.
    const nlohmann::json* name = valueForKeyPath(settings, keyPath);
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty())
        return nullptr;
    const auto& className = name->get_ref<const std::string&>();
    Factory factory = registry.find(className);
    if (!factory) {
        QBLogWarning("QBShare settings name the class %s (%s), which is not registered", className.c_str(),
            keyPath.c_str());
        return nullptr;
    }
    // The return type is deduced from the factory's result, so the nullptr returns above convert
    // to that shared_ptr type.
    return factory();
}

}  // namespace

std::shared_ptr<QBExportSettings> QBExportSettings::currentSettings()
{
    // One instance shared by every caller, so a load on it changes what the whole kit reads.
    static const auto settings = std::make_shared<QBExportSettings>();
    return settings;
}

QBExportSettings::QBExportSettings() = default;

void QBExportSettings::registerThemeClass(const std::string& name, ThemeFactory factory)
{
    themeClasses().add(name, std::move(factory));
}

void QBExportSettings::registerBeforeAfterComposerClass(const std::string& name, BeforeAfterComposerFactory factory)
{
    beforeAfterComposerClasses().add(name, std::move(factory));
}

bool QBExportSettings::loadSettingsWithEncryptionKey(const std::string& key)
{
    return loadSettingsFromResource(&key);
}

bool QBExportSettings::loadSettings()
{
    return loadSettingsFromResource(nullptr);
}

// Clearing first is what leaves the settings empty after any failure below. Readers also see the
// empty settings while a load is under way.
bool QBExportSettings::loadSettingsFromResource(const std::string* key)
{
    {
        std::lock_guard lock(mutex_);
        settings_ = nlohmann::json::object();
        theme_.reset();
        beforeAfterComposer_.reset();
    }
    std::optional<std::vector<unsigned char>> bytes;
    if (const auto path = QBResources::pathForResource("QBExportSettings", "plist"))
        bytes = QBAtomicFile::read(*path, kMaxSettingsFileLength);
    // A missing resource and a failed read both end here. Without a key (loadSettings) the bytes
    // are decoded as they stand.
    if (!bytes) {
        QBLogError("QBShare settings file cannot be loaded");
        return false;
    }
    // The shipped resource is scrambled so that the service identifiers in it
    // do not read as plain text.
    if (key)
        *bytes = QBDataScrambling::decryptWithKey(*bytes, *key);
    std::string parseError;
    auto settings = QBPropertyList::decode(bytes->data(), bytes->size(), &parseError);
    if (!settings) {
        QBLogError("Error loading QBShare settings file: %s", parseError.c_str());
        return false;
    }
    // A root that is an array or a scalar is refused, so key paths always start at an object.
    if (!settings->is_object()) {
        QBLogError("QBShare settings file cannot be loaded");
        return false;
    }
    // Created outside the lock: a factory may read the settings.
    auto theme = instantiateNamedClass(*settings, "Theme.ClassName", themeClasses());
    auto composer = instantiateNamedClass(*settings, "BeforeAfterComposer.ClassName", beforeAfterComposerClasses());
    // All three fields change under one lock, so a reader never pairs the dictionary of one load
    // with the theme of another.
    std::lock_guard lock(mutex_);
    settings_ = std::move(*settings);
    theme_ = std::move(theme);
    beforeAfterComposer_ = std::move(composer);
    return true;
}

nlohmann::json QBExportSettings::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

std::string QBExportSettings::stringForKeyPath(const std::string& keyPath) const
{
    std::lock_guard lock(mutex_);
    const nlohmann::json* value = valueForKeyPath(settings_, keyPath);
    // A value of another type, such as a number, reads as an empty string.
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string QBExportSettings::localizedStringForKeyPath(const std::string& keyPath) const
{
    const std::string stored = stringForKeyPath(keyPath);
    // gettext answers "" with the catalogue's header, not with "".
    return stored.empty() ? stored : std::string(gettext(stored.c_str()));
}

std::optional<double> QBExportSettings::numberForKeyPath(const std::string& keyPath) const
{
    std::lock_guard lock(mutex_);
    const nlohmann::json* value = valueForKeyPath(settings_, keyPath);
    if (!value || !value->is_number())
        return std::nullopt;
    // Integer values are converted to double as well.
    return value->get<double>();
}

std::string QBExportSettings::appName() const { return localizedStringForKeyPath("Common.AppName"); }
std::string QBExportSettings::shareText() const { return localizedStringForKeyPath("Common.ShareText"); }
std::string QBExportSettings::defaultTags() const { return stringForKeyPath("Common.DefaultTags"); }
std::string QBExportSettings::mailSubject() const { return localizedStringForKeyPath("Mail.Subject"); }
std::string QBExportSettings::mailBody() const { return localizedStringForKeyPath("Mail.Body"); }

double QBExportSettings::imageCompressionQuality() const
{
    const auto quality = numberForKeyPath("Images.CompressionQuality");
    // A stored 1.5 gives 1.0 and -0.2 gives 0.0; an absent or non-number value gives 1.0.
    return quality ? std::clamp(*quality, 0.0, 1.0) : kDefaultImageCompressionQuality;
}

double QBExportSettings::beforeAfterImageMaximalDimensionSize() const
{
    const auto size = numberForKeyPath("BeforeAfter.ImageMaximalDimensionSize");
    // A stored 0 or -100 gives 2048, while 4096 is kept.
    return size && *size > 0 ? *size : kDefaultBeforeAfterImageMaximalDimensionSize;
}

std::string QBExportSettings::facebookAppID() const { return stringForKeyPath("Facebook.AppID"); }
std::string QBExportSettings::facebookAppDisplayName() const
{
    return localizedStringForKeyPath("Facebook.AppDisplayName");
}
std::string QBExportSettings::facebookShareText() const { return localizedStringForKeyPath("Facebook.ShareText"); }
std::string QBExportSettings::flickrApplicationKey() const { return stringForKeyPath("Flickr.ApplicationKey"); }
std::string QBExportSettings::flickrApplicationSecret() const { return stringForKeyPath("Flickr.ApplicationSecret"); }
std::string QBExportSettings::flickrURLScheme() const { return stringForKeyPath("Flickr.URLScheme"); }
std::string QBExportSettings::tumblrConsumerKey() const { return stringForKeyPath("Tumblr.ConsumerKey"); }
std::string QBExportSettings::tumblrConsumerSecret() const { return stringForKeyPath("Tumblr.ConsumerSecret"); }

std::string QBExportSettings::twitterShareText() const
{
    const std::string text = localizedStringForKeyPath("Twitter.ShareText");
    // Falls back when the key is absent or stored as an empty string.
    return text.empty() ? shareText() : text;
}

std::string QBExportSettings::instagramShareText() const
{
    const std::string text = localizedStringForKeyPath("Instagram.ShareText");
    return text.empty() ? shareText() : text;
}

std::shared_ptr<QBExportTheme> QBExportSettings::theme() const
{
    std::lock_guard lock(mutex_);
    // Hands out shared ownership, so the caller's object stays alive after a later load replaces
    // it.
    return theme_;
}

std::shared_ptr<QBExportBeforeAfterComposer> QBExportSettings::beforeAfterComposer() const
{
    std::lock_guard lock(mutex_);
    return beforeAfterComposer_;
}
