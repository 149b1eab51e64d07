#pragma once
// Who the application is, as the kit and the platform layer need to know it.
// The application's build gives these (its identity target); nothing beneath
// the application writes its name.
namespace QBApplicationIdentity {

// Where the application names itself beneath its own texts: the log file's
// name, the HTTP user agent.
inline constexpr const char* kName = QB_APPLICATION_NAME;
// Its folder under each XDG base directory and under <prefix>/share.
inline constexpr const char* kFolder = QB_APPLICATION_FOLDER;
// The prefix of its environment variables: <prefix>_RESOURCE_DIR and the like.
inline constexpr const char* kEnvironmentPrefix = QB_APPLICATION_ENVIRONMENT_PREFIX;
// Its resources in the source tree, read when it runs uninstalled.
inline constexpr const char* kSourceResourceDirectory = QB_APPLICATION_SOURCE_RESOURCE_DIR;

}  // namespace QBApplicationIdentity
