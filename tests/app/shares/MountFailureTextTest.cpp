#include "app/shares/MountFailureText.h"
#include "app/shares/SharePath.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace korvix {
namespace {

struct FailureCase {
    const char* name;
    int code;              // a GIOErrorEnum value
    const char* gioText;   // what GIO said
    const char* expected;  // what the user reads
};

class MountFailure : public testing::TestWithParam<FailureCase> {};

// GIO's texts ("volume doesn't implement mount") tell a user nothing to do;
// the known failures say what to check or install instead.
TEST_P(MountFailure, SaysWhatToDo)
{
    const auto share = SharePath::parse(QStringLiteral("//ats-02/Ventrelo"));
    ASSERT_TRUE(share);
    GError* error = g_error_new_literal(G_IO_ERROR, GetParam().code, GetParam().gioText);
    const QString text = MountFailureText(error, *share);
    g_error_free(error);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MountFailure,
    testing::Values(
        FailureCase{"no_smb_backend", G_IO_ERROR_NOT_SUPPORTED, "volume doesn\u2019t implement mount",
                    "this computer cannot mount Windows shares: install gvfs-backends and gvfs-fuse and run the "
                    "tool in a desktop session (volume doesn\u2019t implement mount)"},
        FailureCase{"refused_password", G_IO_ERROR_PERMISSION_DENIED, "Failed to mount Windows share: Permission denied",
                    "the station refused the user name or password"},
        FailureCase{"no_such_share", G_IO_ERROR_NOT_FOUND, "Failed to mount Windows share: No such file or directory",
                    "the station has no share //ats-02/Ventrelo; check the share path"},
        FailureCase{"host_down", G_IO_ERROR_HOST_UNREACHABLE, "Failed to mount Windows share: No route to host",
                    "the station cannot be reached; check its address and that it is switched on (Failed to mount "
                    "Windows share: No route to host)"},
        FailureCase{"refused_connection", G_IO_ERROR_CONNECTION_REFUSED, "Connection refused",
                    "the station cannot be reached; check its address and that it is switched on (Connection "
                    "refused)"},
        FailureCase{"anything_else", G_IO_ERROR_TIMED_OUT, "Timeout was reached", "Timeout was reached"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
