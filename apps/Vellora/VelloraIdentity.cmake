# Who the application is, for the layers beneath it: the kit and the platform
# layer name no application themselves, they read these through
# common/QBKit/base/QBApplicationIdentity.h.
#   NAME        shown where the application names itself below its own texts
#               (the log file's name, the HTTP user agent)
#   FOLDER      its folder under each XDG base directory and under share/
#   ENVIRONMENT the prefix of its environment variables (<PREFIX>_RESOURCE_DIR)
#   RESOURCES   its resources in the source tree, read when not installed
add_library(qb_application_identity INTERFACE)
target_compile_definitions(qb_application_identity INTERFACE
  QB_APPLICATION_NAME="Vellora"
  QB_APPLICATION_FOLDER="vellora"
  QB_APPLICATION_ENVIRONMENT_PREFIX="VELLORA"
  QB_APPLICATION_SOURCE_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/apps/Vellora/resources")
