#pragma once
// The general plugin's entry points, as scripts bind them (DllImport("__Internal")). Texts are
// UTF-8, a null pointer reads as empty text; returned texts are malloc'ed and owned by the caller
// (the scripting runtime frees them); bools are one byte. Main thread (the scripts' own).

#include "Platform/Services/CloudEntryPoints.h"

#include <cstdint>

ILVAR_PLUGIN_EXPORT bool _sundrixApplicationCanOpenUrl(const char* url);
ILVAR_PLUGIN_EXPORT char* _sundrixGetCurrentLanguage();
ILVAR_PLUGIN_EXPORT char* _sundrixGetLocalizedString(const char* key, const char* defaultValue);
// The titles are a JSON array of texts.
ILVAR_PLUGIN_EXPORT void _sundrixShowAlertWithTitleMessageAndButtons(const char* title, const char* message, const char* buttonTitlesJson);
// Colour words 0xRRGGBBAA.
ILVAR_PLUGIN_EXPORT void _sundrixSetPromptColors(uint32_t border, uint32_t gradientTop, uint32_t gradientBottom);
ILVAR_PLUGIN_EXPORT void _sundrixShowPromptWithOneField(const char* title, const char* message, const char* placeholder, bool autocorrect);
ILVAR_PLUGIN_EXPORT void _sundrixShowPromptWithTwoFields(const char* title, const char* message, const char* placeholder1, const char* placeholder2,
                                                         bool autocorrect);
ILVAR_PLUGIN_EXPORT void _sundrixShowWebPage(const char* url, bool showControls);
ILVAR_PLUGIN_EXPORT bool _sundrixIsEmailAvailable();
ILVAR_PLUGIN_EXPORT bool _sundrixIsSMSAvailable();
ILVAR_PLUGIN_EXPORT void _sundrixShowMailComposer(const char* to, const char* subject, const char* body, bool isHtml);
ILVAR_PLUGIN_EXPORT void _sundrixShowMailComposerWithAttachment(const char* filePath, const char* mimeType, const char* attachmentName, const char* to,
                                                                const char* subject, const char* body, bool isHtml);
// The recipients are a JSON array of texts.
ILVAR_PLUGIN_EXPORT void _sundrixShowSMSComposer(const char* recipientsJson, const char* body);
ILVAR_PLUGIN_EXPORT void _sundrixShowActivityView();
ILVAR_PLUGIN_EXPORT void _sundrixHideActivityView();
ILVAR_PLUGIN_EXPORT void _sundrixShowBezelActivityViewWithLabel(const char* label);
ILVAR_PLUGIN_EXPORT void _sundrixShowBezelActivityViewWithImage(const char* label, const char* imagePath);
ILVAR_PLUGIN_EXPORT void _sundrixAskForReview(int launchCount, float hoursBetweenPrompts, const char* title, const char* message, const char* appStoreId);
ILVAR_PLUGIN_EXPORT void _sundrixAskForReviewImmediately(const char* title, const char* message, const char* appStoreId);
ILVAR_PLUGIN_EXPORT void _sundrixSetPopoverPoint(float x, float y);
ILVAR_PLUGIN_EXPORT void _sundrixPromptForPhoto(float scaleFactor, int promptType, float jpegQuality, bool allowsEditing);
ILVAR_PLUGIN_EXPORT void _sundrixResizeImageAtPath(const char* path, float width, float height);
// "<width>,<height>" in points, "0,0" when no file is there.
ILVAR_PLUGIN_EXPORT char* _sundrixGetImageSize(const char* path);
ILVAR_PLUGIN_EXPORT void _sundrixSaveImageToPhotoAlbum(const char* path);
// A null or empty alias counts as none.
ILVAR_PLUGIN_EXPORT void _sundrixSetUrbanAirshipCredentials(const char* key, const char* secret, const char* alias);
// Bits: badge 1, sound 2, alert 4.
ILVAR_PLUGIN_EXPORT void _sundrixRegisterForRemoteNotifications(int types);
ILVAR_PLUGIN_EXPORT int _sundrixGetEnabledRemoteNotificationTypes();
ILVAR_PLUGIN_EXPORT int _sundrixGetBadgeCount();
ILVAR_PLUGIN_EXPORT void _sundrixSetBadgeCount(int count);
ILVAR_PLUGIN_EXPORT int _sundrixGetStatusBarOrientation();
// 32 lowercase hexadecimal digits.
ILVAR_PLUGIN_EXPORT char* _sundrixUniqueDeviceIdentifier();
ILVAR_PLUGIN_EXPORT char* _sundrixUniqueGlobalDeviceIdentifier();
// Points.
ILVAR_PLUGIN_EXPORT void _sundrixInlineWebViewShow(int x, int y, int width, int height);
ILVAR_PLUGIN_EXPORT void _sundrixInlineWebViewClose();
ILVAR_PLUGIN_EXPORT void _sundrixInlineWebViewSetUrl(const char* url);
ILVAR_PLUGIN_EXPORT void _sundrixInlineWebViewSetFrame(int x, int y, int width, int height);
