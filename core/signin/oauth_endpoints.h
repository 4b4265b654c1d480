#pragma once
// The providers' OAuth and profile endpoints and the Gmail send scope.

#include <string_view>

namespace velmora::signin {

inline constexpr std::string_view kGoogleAuthorizationHost = "accounts.google.com";
inline constexpr std::string_view kGoogleTokenHost = "oauth2.googleapis.com";
inline constexpr std::string_view kGoogleAuthorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
inline constexpr std::string_view kGoogleTokenEndpoint = "https://oauth2.googleapis.com/token";
inline constexpr std::string_view kGoogleUserInfoEndpoint = "https://openidconnect.googleapis.com/v1/userinfo";
inline constexpr std::string_view kGmailSendScope = "https://www.googleapis.com/auth/gmail.send";
// Google gives every OAuth client id this suffix (27 characters).
inline constexpr std::string_view kGoogleClientIdSuffix = ".apps.googleusercontent.com";

// The identity platform: "{base}/{tenant}/oauth2/v2.0/authorize" and ".../token".
inline constexpr std::string_view kMicrosoftIdentityBase = "https://login.microsoftonline.com";
inline constexpr std::string_view kMicrosoftGraphBase = "https://graph.microsoft.com/v1.0";

}  // namespace velmora::signin
