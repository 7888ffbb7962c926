<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>L10n</name>
    <message>
        <source>languageCurrent</source>
        <translation>Current language</translation>
    </message>
    <message>
        <source>languageSystem</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <source>languageZhCnTra</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>languageZhTwTra</source>
        <translation>Traditional Chinese</translation>
    </message>
    <message>
        <source>languageEnUsTra</source>
        <translation>English</translation>
    </message>
    <message>
        <source>languageJaJpTra</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>languageDeDeTra</source>
        <translation>German</translation>
    </message>
    <message>
        <source>languageFrFrTra</source>
        <translation>French</translation>
    </message>
    <message>
        <source>languageEsEsTra</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>languageItItTra</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>languageZhCnSrc</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>languageZhTwSrc</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>languageEnUsSrc</source>
        <translation>English</translation>
    </message>
    <message>
        <source>languageJaJpSrc</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>languageDeDeSrc</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>languageFrFrSrc</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>languageEsEsSrc</source>
        <translation>Español</translation>
    </message>
    <message>
        <source>languageItItSrc</source>
        <translation>Italiano</translation>
    </message>
    <message>
        <source>appServiceAgreement</source>
        <translation>Terms of Service</translation>
    </message>
    <message>
        <source>appPrivacyPolicy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>appAllRightsReserved</source>
        <translation>All rights reserved.</translation>
    </message>
    <message>
        <source>appOpensourceLicense</source>
        <translation>Open-source licences</translation>
    </message>
    <message>
        <source>appWelcome</source>
        <translation>Welcome to Pravelo</translation>
    </message>
    <message>
        <source>appWelcomDesc</source>
        <translation>Before you start, please read and agree to the %1 and the %2.</translation>
    </message>
    <message>
        <source>baseConfirm</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>baseCancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>baseOpen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>baseClose</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>baseOn</source>
        <translation>On</translation>
    </message>
    <message>
        <source>baseOff</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>baseShow</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>baseHide</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>baseConnect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>baseDisconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>baseConnected</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>baseSave</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>baseDelete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>baseDownload</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>baseAuto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>baseManual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>baseLow</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>baseMid</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>baseHigh</source>
        <translation>High</translation>
    </message>
    <message>
        <source>baseActionSuccessed</source>
        <translation>Operation succeeded</translation>
    </message>
    <message>
        <source>baseActionFailed</source>
        <translation>Operation failed</translation>
    </message>
    <message>
        <source>baseBack</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>baseSet</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>baseCustom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>baseLogin</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>baseEdit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>basePassword</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>basePswError</source>
        <translation>Incorrect password</translation>
    </message>
    <message>
        <source>basePswNoMatch</source>
        <translation>The passwords do not match</translation>
    </message>
    <message>
        <source>baseFine</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>baseTip</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>baseLoading</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>baseVideo</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>baseAudio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>baseJoin</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>baseNext</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>mediaVideo</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>mediaAudio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>mediaContrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>mediaSaturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>mediaColorTemperature</source>
        <translation>Color temperature</translation>
    </message>
    <message>
        <source>mediaSharpness</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>mediaHighlight</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>mediaShadow</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>commonAddPicture</source>
        <translation>Add picture</translation>
    </message>
    <message>
        <source>commonSetPassword</source>
        <translation>Set password</translation>
    </message>
    <message>
        <source>commonConfirmPassword</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <source>commonNetworkPoor</source>
        <translation>Poor network connection</translation>
    </message>
    <message>
        <source>commonMore</source>
        <translation>More</translation>
    </message>
    <message>
        <source>commonShutdown</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>commonOverheating</source>
        <translation>The camera is overheating</translation>
    </message>
    <message>
        <source>imageParameters</source>
        <translation>Image parameters</translation>
    </message>
    <message>
        <source>imageHdr</source>
        <translation>HDR</translation>
    </message>
    <message>
        <source>imageAntlFlicker</source>
        <translation>Anti-flicker</translation>
    </message>
    <message>
        <source>image50hz</source>
        <translation>50 Hz</translation>
    </message>
    <message>
        <source>image60hz</source>
        <translation>60 Hz</translation>
    </message>
    <message>
        <source>imageFlip</source>
        <translation>Flip</translation>
    </message>
    <message>
        <source>imageFlipH</source>
        <translation>Flip horizontally</translation>
    </message>
    <message>
        <source>imageFlipV</source>
        <translation>Flip vertically</translation>
    </message>
    <message>
        <source>imageExposureMetering</source>
        <translation>Exposure metering</translation>
    </message>
    <message>
        <source>imageAverage</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>imageCenter</source>
        <translation>Center-weighted</translation>
    </message>
    <message>
        <source>imageSpot</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>imageMirror</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>imageCameraMode</source>
        <translation>Camera mode</translation>
    </message>
    <message>
        <source>imageCameraModeShutter</source>
        <translation>Shutter priority</translation>
    </message>
    <message>
        <source>imageCameraModeManu</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>imageShutter</source>
        <translation>Shutter</translation>
    </message>
    <message>
        <source>imageIso</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>imageFilterLevel</source>
        <translation>Filter strength</translation>
    </message>
    <message>
        <source>imageVideoFliter</source>
        <translation>Video filter</translation>
    </message>
    <message>
        <source>imageNormal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>imageSunny</source>
        <translation>Sunny</translation>
    </message>
    <message>
        <source>imageBright</source>
        <translation>Bright</translation>
    </message>
    <message>
        <source>imageCloudy</source>
        <translation>Cloudy</translation>
    </message>
    <message>
        <source>imageBlackWhite</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>imageBlur</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>imageBightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>imageContrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>imageSaturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>imageTemperature</source>
        <translation>Color temperature</translation>
    </message>
    <message>
        <source>imageSharpness</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>imageBacklightContrast</source>
        <translation>Backlight compensation</translation>
    </message>
    <message>
        <source>imageWhiteBalance</source>
        <translation>White balance</translation>
    </message>
    <message>
        <source>imageHighlight</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>imageShadow</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>imageApply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>imageApplyAll</source>
        <translation>Apply to all</translation>
    </message>
    <message>
        <source>imageAutoWhiteBalance</source>
        <translation>Auto white balance</translation>
    </message>
    <message>
        <source>imageApplyParamToAllTovanDevice</source>
        <translation>Apply these settings to all Tovan cameras</translation>
    </message>
    <message>
        <source>upgradeNew</source>
        <translation>New version available</translation>
    </message>
    <message>
        <source>upgradeTip</source>
        <translation>A newer version of Pravelo is available. Download it from the Tovan website.</translation>
    </message>
    <message>
        <source>upgradeChecking</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>upgradeHow</source>
        <translation>How to update</translation>
    </message>
    <message>
        <source>upgradeNow</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>upgradeLater</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>upgradeAgain</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>upgradeIng</source>
        <translation>Updating…</translation>
    </message>
    <message>
        <source>upgradeSuccessed</source>
        <translation>Update succeeded</translation>
    </message>
    <message>
        <source>upgradeFailed</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>upgradeNewest</source>
        <translation>You are using the latest version</translation>
    </message>
    <message>
        <source>upgradeNotNewest</source>
        <translation>A newer version is available</translation>
    </message>
    <message>
        <source>upgradeNotNow</source>
        <translation>Updates cannot be checked while live streaming or recording.</translation>
    </message>
    <message>
        <source>titleNet</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>titleCpu</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>titleBit</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>titleFps</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>titleFeedback</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>titleCheckUpdate</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>titleAboutUs</source>
        <translation>About</translation>
    </message>
    <message>
        <source>titleSelectLanguage</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>titleUsingHelp</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>centerModeEdit</source>
        <translation>Edit mode</translation>
    </message>
    <message>
        <source>centerModeWork</source>
        <translation>Work mode</translation>
    </message>
    <message>
        <source>centerModeCrop</source>
        <translation>Crop mode</translation>
    </message>
    <message>
        <source>centerWindowPreview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>centerWindowRealtime</source>
        <translation>Live view</translation>
    </message>
    <message>
        <source>centerTransitionType</source>
        <translation>Transition</translation>
    </message>
    <message>
        <source>centerTransitionTime</source>
        <translation>Transition time</translation>
    </message>
    <message>
        <source>centerSync</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>centerScale</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>centerTrack</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>centerSlidershowControl</source>
        <translation>Slideshow control</translation>
    </message>
    <message>
        <source>centerAiTrackOpen</source>
        <translation>AI tracking on</translation>
    </message>
    <message>
        <source>centerAiTrackClose</source>
        <translation>AI tracking off</translation>
    </message>
    <message>
        <source>centerStartLive</source>
        <translation>Go live</translation>
    </message>
    <message>
        <source>centerLivePlatforms</source>
        <translation>Live platforms</translation>
    </message>
    <message>
        <source>centerVScreen</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>centerHScreen</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>centerSdCard</source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>centerOpenDir</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>centerAutoDirect</source>
        <translation>Auto director</translation>
    </message>
    <message>
        <source>centerAutoDirectOpen</source>
        <translation>Auto director on</translation>
    </message>
    <message>
        <source>centerAutoDirectClose</source>
        <translation>Auto director off</translation>
    </message>
    <message>
        <source>centerRecordStart</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>centerRecordStop</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>centerRecordStopAsk</source>
        <translation>Stop recording?</translation>
    </message>
    <message>
        <source>liveStream</source>
        <translation>Live stream</translation>
    </message>
    <message>
        <source>liveQuality</source>
        <translation>Live quality</translation>
    </message>
    <message>
        <source>liveStreamAdd</source>
        <translation>Add live platform</translation>
    </message>
    <message>
        <source>liveStreamStart</source>
        <translation>Start live stream</translation>
    </message>
    <message>
        <source>liveManyPlatform</source>
        <translation>Multi-platform streaming</translation>
    </message>
    <message>
        <source>liveChoosePlatform</source>
        <translation>Choose platforms</translation>
    </message>
    <message>
        <source>livePlatformRtmp</source>
        <translation>Custom RTMP</translation>
    </message>
    <message>
        <source>livePlatformYoutube</source>
        <translation>YouTube</translation>
    </message>
    <message>
        <source>livePlatformKuaishou</source>
        <translation>Kuaishou</translation>
    </message>
    <message>
        <source>livePlatformTwitch</source>
        <translation>Twitch</translation>
    </message>
    <message>
        <source>livePlatformLinkedin</source>
        <translation>LinkedIn</translation>
    </message>
    <message>
        <source>livePlatformFacebook</source>
        <translation>Facebook</translation>
    </message>
    <message>
        <source>livePlatformTaobao</source>
        <translation>Taobao Live</translation>
    </message>
    <message>
        <source>livePlatformBilibili</source>
        <translation>Bilibili</translation>
    </message>
    <message>
        <source>livePlatformBigolive</source>
        <translation>BIGO LIVE</translation>
    </message>
    <message>
        <source>livePlatformBambluser</source>
        <translation>Bambuser</translation>
    </message>
    <message>
        <source>livePlatformTrovo</source>
        <translation>Trovo</translation>
    </message>
    <message>
        <source>livePlatformMixcloud</source>
        <translation>Mixcloud</translation>
    </message>
    <message>
        <source>livePlatformTangolive</source>
        <translation>Tango Live</translation>
    </message>
    <message>
        <source>livePlatformYounow</source>
        <translation>YouNow</translation>
    </message>
    <message>
        <source>liveStreamRecordSet</source>
        <translation>Record while streaming</translation>
    </message>
    <message>
        <source>livePlatformCount</source>
        <translation>Platforms</translation>
    </message>
    <message>
        <source>liveStreamKeyIsExists</source>
        <translation>This stream key already exists</translation>
    </message>
    <message>
        <source>liveTipDeleteRtmp</source>
        <translation>Delete this RTMP address?</translation>
    </message>
    <message>
        <source>liveTipDeleteAccount</source>
        <translation>Remove the account %1 from this studio?</translation>
    </message>
    <message>
        <source>liveTipState</source>
        <translation>Live status</translation>
    </message>
    <message>
        <source>livePoorNetwork</source>
        <translation>The network is poor; the live stream may stutter.</translation>
    </message>
    <message>
        <source>outputCannotKeepUp</source>
        <translation>This computer cannot keep up with the output: some pictures and sound are left out. Close other programs or choose a lower quality.</translation>
    </message>
    <message>
        <source>livePushAddressRefused</source>
        <translation>This target's address is not an RTMP address and was not used</translation>
    </message>
    <message>
        <source>liveLoginNotConfigured</source>
        <translation>Sign-in to this platform is not set up on this computer</translation>
    </message>
    <message>
        <source>liveLoginFailed</source>
        <translation>Sign-in did not complete. Please try again.</translation>
    </message>
    <message>
        <source>liveFailSignInPageTimeout</source>
        <translation>The sign-in page did not answer in time.</translation>
    </message>
    <message>
        <source>liveFailSignInPageMissing</source>
        <translation>The sign-in page could not be opened: a part of Pravelo is missing. Reinstall Pravelo and try again.</translation>
    </message>
    <message>
        <source>liveFailSignInExpired</source>
        <translation>The sign-in has expired or was revoked.</translation>
    </message>
    <message>
        <source>liveFailPlatformRefused</source>
        <translation>The platform refused:</translation>
    </message>
    <message>
        <source>liveFailNoAddress</source>
        <translation>The platform gave no address to stream to.</translation>
    </message>
    <message>
        <source>liveFailNetwork</source>
        <translation>The platform could not be reached over the network.</translation>
    </message>
    <message>
        <source>liveFailCertificate</source>
        <translation>The platform&apos;s certificate was not trusted; the system&apos;s certificates decide which are.</translation>
    </message>
    <message>
        <source>liveFailServerUnreachable</source>
        <translation>The RTMP server could not be reached.</translation>
    </message>
    <message>
        <source>liveFailServerRefused</source>
        <translation>The RTMP server refused the stream; check the stream key.</translation>
    </message>
    <message>
        <source>liveFailNoAnswer</source>
        <translation>The platform had not answered when the start gave up.</translation>
    </message>
    <message>
        <source>liveStartTimedOut</source>
        <translation>The live stream did not start within %1 seconds. Try again.</translation>
    </message>
    <message>
        <source>liveFailTlsFailed</source>
        <translation>The secure connection (TLS) to the RTMP server failed.</translation>
    </message>
    <message>
        <source>liveFailTlsTimedOut</source>
        <translation>The secure connection (TLS) to the RTMP server did not finish in time.</translation>
    </message>
    <message>
        <source>liveFailServerTimedOut</source>
        <translation>The RTMP server took the connection but did not answer in time.</translation>
    </message>
    <message>
        <source>liveFailServerClosed</source>
        <translation>The RTMP server closed the stream.</translation>
    </message>
    <message>
        <source>liveFailConnectionDropped</source>
        <translation>The connection to the RTMP server dropped after the stream had started.</translation>
    </message>
    <message>
        <source>liveActionSignInAgain</source>
        <translation>Sign in again.</translation>
    </message>
    <message>
        <source>liveActionEditTarget</source>
        <translation>Edit the target.</translation>
    </message>
    <message>
        <source>liveActionRetry</source>
        <translation>Try again later.</translation>
    </message>
    <message>
        <source>liveActionSignInButton</source>
        <translation>Sign in again</translation>
    </message>
    <message>
        <source>liveActionRetryButton</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>liveSomeTargetsOffAir</source>
        <translation>Live, but not on every target</translation>
    </message>
    <message>
        <source>liveBrowserWaiting</source>
        <translation>Continue the sign-in in your web browser. This window closes by itself when you are done.</translation>
    </message>
    <message>
        <source>liveBrowserOpenAgain</source>
        <translation>Open the browser again</translation>
    </message>
    <message>
        <source>liveLoginPortBusy</source>
        <translation>Sign-in cannot start: another program is using the port it needs on this computer.</translation>
    </message>
    <message>
        <source>liveDirect</source>
        <translation>Camera direct streaming</translation>
    </message>
    <message>
        <source>liveStopDirect</source>
        <translation>Stop direct streaming</translation>
    </message>
    <message>
        <source>liveDirectNotRecord</source>
        <translation>Recording is not available while a camera streams directly.</translation>
    </message>
    <message>
        <source>liveRecordNotDirect</source>
        <translation>Direct streaming is not available while recording.</translation>
    </message>
    <message>
        <source>liveDirectNotLive</source>
        <translation>Live streaming is not available while a camera streams directly.</translation>
    </message>
    <message>
        <source>liveDirectNotMaterial</source>
        <translation>Overlays are not shown while a camera streams directly.</translation>
    </message>
    <message>
        <source>liveSdRecordNotLiveDirect</source>
        <translation>Direct streaming is not available while the camera records to its SD card.</translation>
    </message>
    <message>
        <source>liveUvcNotLiveDirect</source>
        <translation>Direct streaming is not available in USB mode.</translation>
    </message>
    <message>
        <source>liveStopLiveAndRecord</source>
        <translation>Stop live stream and recording</translation>
    </message>
    <message>
        <source>liveStopLiveStreaming</source>
        <translation>Stop live stream</translation>
    </message>
    <message>
        <source>liveWhetherStopLive</source>
        <translation>Stop the live stream?</translation>
    </message>
    <message>
        <source>liveCopyedShareNow</source>
        <translation>Link copied. Share it now!</translation>
    </message>
    <message>
        <source>loginRequiredTitle</source>
        <translation>Login required</translation>
    </message>
    <message>
        <source>loginRequiredYoutube</source>
        <translation>Log in to YouTube to go live.</translation>
    </message>
    <message>
        <source>loginRequiredKuaishou</source>
        <translation>Log in to Kuaishou to go live.</translation>
    </message>
    <message>
        <source>loginRequiredTwitch</source>
        <translation>Log in to Twitch to go live.</translation>
    </message>
    <message>
        <source>loginRequiredFacebook</source>
        <translation>Log in to Facebook to go live.</translation>
    </message>
    <message>
        <source>loginRequiredTwitter</source>
        <translation>Log in to Twitter to go live.</translation>
    </message>
    <message>
        <source>loginRequiredLinkedin</source>
        <translation>Log in to LinkedIn to go live.</translation>
    </message>
    <message>
        <source>addRtmpName</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>addRtmpUrl</source>
        <translation>Server URL</translation>
    </message>
    <message>
        <source>addRtmpKey</source>
        <translation>Stream key</translation>
    </message>
    <message>
        <source>addRtmpKeyTip</source>
        <translation>Find the stream key in your platform's live settings.</translation>
    </message>
    <message>
        <source>addRtmpNamePlaceholder</source>
        <translation>Enter a name</translation>
    </message>
    <message>
        <source>addRtmpUrlPlaceholder</source>
        <translation>Enter the server URL (rtmp://…)</translation>
    </message>
    <message>
        <source>addRtmpKeyPlaceholder</source>
        <translation>Enter the stream key</translation>
    </message>
    <message>
        <source>addRtmpSelectServer</source>
        <translation>Select server</translation>
    </message>
    <message>
        <source>addRtmpNameLsNull</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>addRtmpUrlLsNull</source>
        <translation>The server URL cannot be empty</translation>
    </message>
    <message>
        <source>addRtmpUrlInvalid</source>
        <translation>The server URL must start with rtmp:// or rtmps://</translation>
    </message>
    <message>
        <source>globalInputPlease</source>
        <translation>Please enter</translation>
    </message>
    <message>
        <source>globalSetDirector</source>
        <translation>Director</translation>
    </message>
    <message>
        <source>globalSetCrop</source>
        <translation>Crop and zoom</translation>
    </message>
    <message>
        <source>globalSetQuality</source>
        <translation>Stream input quality</translation>
    </message>
    <message>
        <source>globalSetLatency</source>
        <translation>Latency</translation>
    </message>
    <message>
        <source>globalSetRecord</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>globalSetTransTitle</source>
        <translation>Transition</translation>
    </message>
    <message>
        <source>globalSetTransMove</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>globalSetTransRotate</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>globalSetTransScale</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>globalSetTransBlur</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>globalSetDirectorAuto</source>
        <translation>Auto director</translation>
    </message>
    <message>
        <source>globalSetDirectorUnified</source>
        <translation>Same time for all cameras</translation>
    </message>
    <message>
        <source>globalSetDirectorUnifiedTip</source>
        <translation>Every camera stays on screen for the same time.</translation>
    </message>
    <message>
        <source>globalSetDirectorSignal</source>
        <translation>Time per camera</translation>
    </message>
    <message>
        <source>globalSetDirectorSignalTip</source>
        <translation>Each camera stays on screen for its own time.</translation>
    </message>
    <message>
        <source>globalSetDirectorTime</source>
        <translation>Time on screen (seconds)</translation>
    </message>
    <message>
        <source>globalSetDirectorSensitivity</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>globalSetCropTitle</source>
        <translation>Crop and zoom</translation>
    </message>
    <message>
        <source>globalSetCropDefault</source>
        <translation>Default zoom</translation>
    </message>
    <message>
        <source>globalSetCropZoom</source>
        <translation>Zoom time</translation>
    </message>
    <message>
        <source>globalSetCropTrans</source>
        <translation>Move time</translation>
    </message>
    <message>
        <source>globalPushingTip</source>
        <translation>Live streaming is running.</translation>
    </message>
    <message>
        <source>globalRecordingTip</source>
        <translation>Recording is running.</translation>
    </message>
    <message>
        <source>globalTryFinishTip</source>
        <translation>Please stop it and try again.</translation>
    </message>
    <message>
        <source>globalEndRecordAndSave</source>
        <translation>End recording and save</translation>
    </message>
    <message>
        <source>globalSetLatencyTip</source>
        <translation>Choose the latency of the camera streams.</translation>
    </message>
    <message>
        <source>globalSetLatencyHigh</source>
        <translation>High latency</translation>
    </message>
    <message>
        <source>globalSetLatencyHighTip</source>
        <translation>The steadiest picture, for poor networks.</translation>
    </message>
    <message>
        <source>globalSetLatencyStandard</source>
        <translation>Standard latency</translation>
    </message>
    <message>
        <source>globalSetLatencyStandardTip</source>
        <translation>Balances latency and stability.</translation>
    </message>
    <message>
        <source>globalSetLatencyLow</source>
        <translation>Low latency</translation>
    </message>
    <message>
        <source>globalSetLatencyLowTip</source>
        <translation>The lowest latency, for good networks.</translation>
    </message>
    <message>
        <source>globalSetRecordSaveDir</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>globalSetRecordChangeDir</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>globalSetRecordOpenDir</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>globalSetRecordTime</source>
        <translation>Length of one file</translation>
    </message>
    <message>
        <source>globalSetRecordTimeTip</source>
        <translation> (at most %1 minutes)</translation>
    </message>
    <message>
        <source>globalSetRecordTimeUnit</source>
        <translation>min</translation>
    </message>
    <message>
        <source>camTitle</source>
        <translation>Cameras</translation>
    </message>
    <message>
        <source>camAdd</source>
        <translation>Add camera</translation>
    </message>
    <message>
        <source>camEmptyView</source>
        <translation>No camera yet</translation>
    </message>
    <message>
        <source>camEmpty</source>
        <translation>No camera is connected. Click Add camera to connect one.</translation>
    </message>
    <message>
        <source>camImageSet</source>
        <translation>Image settings</translation>
    </message>
    <message>
        <source>camCameraSet</source>
        <translation>Camera settings</translation>
    </message>
    <message>
        <source>camGreenColor</source>
        <translation>Key color</translation>
    </message>
    <message>
        <source>camGreenType</source>
        <translation>Keying</translation>
    </message>
    <message>
        <source>camGreenIntensity</source>
        <translation>Keying strength</translation>
    </message>
    <message>
        <source>camSetTitle</source>
        <translation>Camera settings</translation>
    </message>
    <message>
        <source>camSetConfiguring</source>
        <translation>Applying settings…</translation>
    </message>
    <message>
        <source>camSetState</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>camSetBasic</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>camSetButton</source>
        <translation>Button</translation>
    </message>
    <message>
        <source>camSetLights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>camSetPower</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>camSetStreamAddress</source>
        <translation>Stream address</translation>
    </message>
    <message>
        <source>camSetAbout</source>
        <translation>About this camera</translation>
    </message>
    <message>
        <source>camSetModifyAsk</source>
        <translation>Change this setting?</translation>
    </message>
    <message>
        <source>camSetBattery</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>camSetStorage</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>camSetDownloadList</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>camSdPlayContinue</source>
        <translation>Continue playing</translation>
    </message>
    <message>
        <source>camSdOnlinePlayInfo</source>
        <translation>Playing online uses the camera's network connection.</translation>
    </message>
    <message>
        <source>camSdPlayInfo</source>
        <translation>Playing a recording may affect the live picture.</translation>
    </message>
    <message>
        <source>camSetName</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>camSetFormatSdCard</source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>camSetFormat</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>camSetFormatAskInfo</source>
        <translation>Formatting erases everything on the SD card.</translation>
    </message>
    <message>
        <source>camSetFormatNoDetected</source>
        <translation>No SD card detected</translation>
    </message>
    <message>
        <source>camSetFormatDisable</source>
        <translation>The SD card cannot be formatted while recording.</translation>
    </message>
    <message>
        <source>camSetFormatAsk</source>
        <translation>Format the SD card?</translation>
    </message>
    <message>
        <source>camSetPasswordTip</source>
        <translation>Enter the camera's password</translation>
    </message>
    <message>
        <source>camSetBtnActTip</source>
        <translation>Action of the camera's button</translation>
    </message>
    <message>
        <source>camSetActRecord</source>
        <translation>Start or stop recording</translation>
    </message>
    <message>
        <source>camSetActWifi</source>
        <translation>Switch Wi-Fi</translation>
    </message>
    <message>
        <source>camSetActNone</source>
        <translation>None</translation>
    </message>
    <message>
        <source>camSetLightsTitle</source>
        <translation>Indicator lights</translation>
    </message>
    <message>
        <source>camSetLightsSwitch</source>
        <translation>Indicator lights on</translation>
    </message>
    <message>
        <source>camSetLightsFront</source>
        <translation>Front light</translation>
    </message>
    <message>
        <source>camSetLightsBack</source>
        <translation>Back light</translation>
    </message>
    <message>
        <source>camSetPowerAutoOff</source>
        <translation>Auto power-off</translation>
    </message>
    <message>
        <source>camSetPowerAutoOffNever</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>camSetPowerAutoOffAfter15mTip</source>
        <translation>Power off after 15 minutes without use</translation>
    </message>
    <message>
        <source>camSetPowerAutoOffAfter30mTip</source>
        <translation>Power off after 30 minutes without use</translation>
    </message>
    <message>
        <source>camSetPowerAutoOffAfter1hTip</source>
        <translation>Power off after 1 hour without use</translation>
    </message>
    <message>
        <source>camSetPowerAutoOffAfter2hTip</source>
        <translation>Power off after 2 hours without use</translation>
    </message>
    <message>
        <source>camSetPowerToUsb</source>
        <translation>Supply power over USB</translation>
    </message>
    <message>
        <source>camSetPowerFromUsb</source>
        <translation>Powered over USB</translation>
    </message>
    <message>
        <source>camSetPowerFromUsbTip</source>
        <translation>The camera runs on USB power while connected.</translation>
    </message>
    <message>
        <source>camSetPowerAutoWide</source>
        <translation>Auto wake</translation>
    </message>
    <message>
        <source>camSetPowerAutoWideTip</source>
        <translation>The camera wakes up when power is connected.</translation>
    </message>
    <message>
        <source>camSetNdiTip</source>
        <translation>With NDI on, other apps on the network can receive the picture.</translation>
    </message>
    <message>
        <source>camSetDeviceType</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>camSetWifiMac</source>
        <translation>Wi-Fi MAC</translation>
    </message>
    <message>
        <source>camSetBtMac</source>
        <translation>Bluetooth MAC</translation>
    </message>
    <message>
        <source>camSetVersion</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>camSetSn</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>camSetResetToFactoryInfo</source>
        <translation>All settings of the camera go back to their factory values.</translation>
    </message>
    <message>
        <source>camSetResetToFactory</source>
        <translation>Reset to factory settings</translation>
    </message>
    <message>
        <source>camSetResetToFactoryTip</source>
        <translation>Reset the camera to factory settings?</translation>
    </message>
    <message>
        <source>camSetRestartAskInfo</source>
        <translation>The camera disconnects while it restarts.</translation>
    </message>
    <message>
        <source>camSetRestart</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>camSetRestartAsk</source>
        <translation>Restart the camera?</translation>
    </message>
    <message>
        <source>camSetDeleteAskInfo</source>
        <translation>The camera will be removed from the list.</translation>
    </message>
    <message>
        <source>camSetDeleteAsk</source>
        <translation>Delete this camera?</translation>
    </message>
    <message>
        <source>camSetDeleteSuccess</source>
        <translation>Camera deleted</translation>
    </message>
    <message>
        <source>camSetDeleteFailed</source>
        <translation>Could not delete the camera</translation>
    </message>
    <message>
        <source>camSetOffline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>camSetConnect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>camSetShowStreamAddress</source>
        <translation>Show stream address</translation>
    </message>
    <message>
        <source>camSetShowStreamAddressTip</source>
        <translation>Other players on the network can open this stream address.</translation>
    </message>
    <message>
        <source>camSetOutputAddress</source>
        <translation>Output address</translation>
    </message>
    <message>
        <source>camSetInsufficientCapacity</source>
        <translation>Not enough space on the SD card</translation>
    </message>
    <message>
        <source>matTitle</source>
        <translation>Overlays</translation>
    </message>
    <message>
        <source>matAdd</source>
        <translation>Add overlay</translation>
    </message>
    <message>
        <source>matEmpty</source>
        <translation>No overlays yet</translation>
    </message>
    <message>
        <source>matType</source>
        <translation>Overlay type</translation>
    </message>
    <message>
        <source>matMaxCount</source>
        <translation>You have reached the maximum number of overlays.</translation>
    </message>
    <message>
        <source>matSelect</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>matReselect</source>
        <translation>Choose again</translation>
    </message>
    <message>
        <source>matDeleteMat</source>
        <translation>Delete overlay</translation>
    </message>
    <message>
        <source>matDeleteImage</source>
        <translation>Delete image</translation>
    </message>
    <message>
        <source>matFill</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>matBackground</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>matBackgroundSolid</source>
        <translation>Solid color</translation>
    </message>
    <message>
        <source>matBackgroundImage</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>matBackgroundImageEdit</source>
        <translation>Edit image</translation>
    </message>
    <message>
        <source>matDragImage</source>
        <translation>Drag an image here</translation>
    </message>
    <message>
        <source>matFont</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>matFontStroke</source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>matFontAnimation</source>
        <translation>Animation</translation>
    </message>
    <message>
        <source>matFontAnimationNormal</source>
        <translation>None</translation>
    </message>
    <message>
        <source>matFontAnimationLeftenter</source>
        <translation>Enter from left</translation>
    </message>
    <message>
        <source>matFontAnimationRightenter</source>
        <translation>Enter from right</translation>
    </message>
    <message>
        <source>matFontAnimationTime</source>
        <translation>Animation time</translation>
    </message>
    <message>
        <source>matColorSave</source>
        <translation>Save color</translation>
    </message>
    <message>
        <source>matColorCommon</source>
        <translation>Recent colors</translation>
    </message>
    <message>
        <source>matCropRotate</source>
        <translation>Crop and rotate</translation>
    </message>
    <message>
        <source>matCropReset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>matImageLoadError</source>
        <translation>Could not load the image</translation>
    </message>
    <message>
        <source>matTemplateType</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>matTemplateDesc</source>
        <translation>Ready-made overlay layouts</translation>
    </message>
    <message>
        <source>matGraphicType</source>
        <translation>Graphic</translation>
    </message>
    <message>
        <source>matGraphicDesc</source>
        <translation>A picture over the whole output</translation>
    </message>
    <message>
        <source>matTextType</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>matTextDesc</source>
        <translation>Captions and scrolling text</translation>
    </message>
    <message>
        <source>matImageType</source>
        <translation>Full-screen image</translation>
    </message>
    <message>
        <source>matImageDesc</source>
        <translation>A small picture such as a logo</translation>
    </message>
    <message>
        <source>matSlidershowType</source>
        <translation>Slideshow</translation>
    </message>
    <message>
        <source>matSlidershowDesc</source>
        <translation>Several pictures shown in turn</translation>
    </message>
    <message>
        <source>matSlidershowImags</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>matSlidershowImagesTip</source>
        <translation>JPG or PNG, up to 1M each</translation>
    </message>
    <message>
        <source>matSlidershowMoveUp</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>matSlidershowMoveDowm</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>matSlidershowMoveTop</source>
        <translation>Move to top</translation>
    </message>
    <message>
        <source>matSlidershowMoveBottom</source>
        <translation>Move to bottom</translation>
    </message>
    <message>
        <source>matSlidershowEffect</source>
        <translation>Effect</translation>
    </message>
    <message>
        <source>matSlidershowEffectAuto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>matSlidershowEffectCut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>matSlidershowEffectFade</source>
        <translation>Fade</translation>
    </message>
    <message>
        <source>matSlidershowEffectSlide</source>
        <translation>Slide</translation>
    </message>
    <message>
        <source>matSlidershowPlaySet</source>
        <translation>Playback</translation>
    </message>
    <message>
        <source>matSlidershowPlaySetSeq</source>
        <translation>In order</translation>
    </message>
    <message>
        <source>matSlidershowPlaySetRandom</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>matSlidershowPlayMode</source>
        <translation>Play mode</translation>
    </message>
    <message>
        <source>matSlidershowPlayModeAuto</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>matSlidershowPlayModeManu</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>matSlidershowCarouselTime</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>matCameraType</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>matCameraDesc</source>
        <translation>Another camera as picture-in-picture</translation>
    </message>
    <message>
        <source>matStreamType</source>
        <translation>Stream</translation>
    </message>
    <message>
        <source>matStreamDesc</source>
        <translation>A network stream as picture-in-picture</translation>
    </message>
    <message>
        <source>matStreamRtmpDesc</source>
        <translation>Enter an RTMP address</translation>
    </message>
    <message>
        <source>matVideoType</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>matVideoDesc</source>
        <translation>A video file as picture-in-picture</translation>
    </message>
    <message>
        <source>matVideoFile</source>
        <translation>Video file</translation>
    </message>
    <message>
        <source>matScreenType</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>matScreenDesc</source>
        <translation>Share this computer's screen</translation>
    </message>
    <message>
        <source>matScreenTitle</source>
        <translation>Choose a screen</translation>
    </message>
    <message>
        <source>matScreenFull</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>connectDevice</source>
        <translation>Connect camera</translation>
    </message>
    <message>
        <source>connectSearchDeviceTitle</source>
        <translation>Searching for cameras</translation>
    </message>
    <message>
        <source>connectSearchDeviceTopTip</source>
        <translation>Make sure the camera is on and on the same network as this computer.</translation>
    </message>
    <message>
        <source>connectSearchDeviceBottonTip</source>
        <translation>Can't find your camera?</translation>
    </message>
    <message>
        <source>connectFoundTitle</source>
        <translation>Camera found</translation>
    </message>
    <message numerus="yes">
        <source>connectFoundsTitle</source>
        <translation>
            <numerusform>Found%1camera</numerusform>
            <numerusform>Found%1cameras</numerusform>
        </translation>
    </message>
    <message>
        <source>connectUsbMode</source>
        <translation>USB mode</translation>
    </message>
    <message>
        <source>connectSetupWifi</source>
        <translation>Set up Wi-Fi</translation>
    </message>
    <message>
        <source>connectSearchAgain</source>
        <translation>Search again</translation>
    </message>
    <message>
        <source>connectWifiList</source>
        <translation>Wi-Fi cameras</translation>
    </message>
    <message>
        <source>connectUsbList</source>
        <translation>USB cameras</translation>
    </message>
    <message>
        <source>connectWifiPsw</source>
        <translation>Wi-Fi password</translation>
    </message>
    <message>
        <source>connectSuccess</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>connectFailed</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>connectConnectingHint</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>connectByUsbMode</source>
        <translation>Connect over USB</translation>
    </message>
    <message>
        <source>connectSameWifi</source>
        <translation>Connect the camera and this computer to the same Wi-Fi network.</translation>
    </message>
    <message>
        <source>connectDeviceDifferenceMode</source>
        <translation>Network cameras and USB cameras cannot be used at the same time.</translation>
    </message>
    <message>
        <source>connectDeviceOccupy</source>
        <translation>The camera is in use by another computer.</translation>
    </message>
    <message>
        <source>connectNoFoundTovanDevice</source>
        <translation>No Tovan camera found</translation>
    </message>
    <message>
        <source>connectDeviceTip</source>
        <translation>Turn on the camera and wait until its light shows that it is ready.</translation>
    </message>
    <message>
        <source>connectLearnMore</source>
        <translation>Learn more</translation>
    </message>
    <message>
        <source>connectToWifi</source>
        <translation>Connect to the Wi-Fi network “%1”?</translation>
    </message>
    <message>
        <source>audioAndSoundProcessing</source>
        <translation>Audio and sound processing</translation>
    </message>
    <message>
        <source>audioInternalMics</source>
        <translation>Built-in microphones</translation>
    </message>
    <message>
        <source>audioWirelessMics</source>
        <translation>Wireless microphones</translation>
    </message>
    <message>
        <source>audioSetAutoGainControl</source>
        <translation>Automatic gain control</translation>
    </message>
    <message>
        <source>audioSetScene</source>
        <translation>Scene</translation>
    </message>
    <message>
        <source>audioSetChurchReverb</source>
        <translation>Church reverb</translation>
    </message>
    <message>
        <source>audioSetMusic</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>audioAddWirelessMicphone</source>
        <translation>Add wireless microphone</translation>
    </message>
    <message>
        <source>audioCordedMicrophone</source>
        <translation>Wired microphone</translation>
    </message>
    <message>
        <source>audioConfigWiredMicrophone</source>
        <translation>Set up a wired microphone</translation>
    </message>
    <message>
        <source>audioConnectTip</source>
        <translation>Plug the microphone into the camera.</translation>
    </message>
    <message>
        <source>audioSetStep1</source>
        <translation>1. Turn on the wireless microphone.</translation>
    </message>
    <message>
        <source>audioSetStep2</source>
        <translation>2. Hold its button until the light flashes.</translation>
    </message>
    <message>
        <source>audioSetStep3</source>
        <translation>3. Keep the microphone near the camera while they pair.</translation>
    </message>
    <message>
        <source>audioMatching</source>
        <translation>Pairing…</translation>
    </message>
    <message>
        <source>audioMatchSuccess</source>
        <translation>Paired</translation>
    </message>
    <message>
        <source>audioMatchFailed</source>
        <translation>Pairing failed</translation>
    </message>
    <message>
        <source>record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>recordLocal</source>
        <translation>Record on this computer</translation>
    </message>
    <message>
        <source>recordPreditTime</source>
        <translation>Estimated time left: </translation>
    </message>
    <message>
        <source>recordDevice</source>
        <translation>Record on the camera's SD card</translation>
    </message>
    <message>
        <source>recordQuality</source>
        <translation>Recording quality</translation>
    </message>
    <message>
        <source>recordStart</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>recordUsbMode</source>
        <translation>Camera recording is not available in USB mode.</translation>
    </message>
    <message>
        <source>recordSetNoOpen</source>
        <translation>Choose at least one way to record.</translation>
    </message>
    <message>
        <source>recordQualityNoSelect</source>
        <translation>Choose a recording quality.</translation>
    </message>
    <message>
        <source>recordQualitySkip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>recordNoSdCard</source>
        <translation>No SD card</translation>
    </message>
    <message>
        <source>recordNoSupportSdCard</source>
        <translation>This camera cannot record to an SD card.</translation>
    </message>
    <message>
        <source>recordStartSuccess</source>
        <translation>Recording started</translation>
    </message>
    <message>
        <source>recordNotStorage</source>
        <translation>Not enough storage</translation>
    </message>
    <message>
        <source>recordStartFailed</source>
        <translation>Could not start recording</translation>
    </message>
    <message>
        <source>recordStopSuccess</source>
        <translation>Recording stopped</translation>
    </message>
    <message>
        <source>recordStopFailed</source>
        <translation>Could not stop recording</translation>
    </message>
    <message>
        <source>recordFinished</source>
        <translation>Recording finished</translation>
    </message>
    <message>
        <source>recordFinishedPath</source>
        <translation>The recording was saved to:</translation>
    </message>
    <message>
        <source>recordNoDevice</source>
        <translation>No camera</translation>
    </message>
    <message>
        <source>recordNoFile</source>
        <translation>No recordings</translation>
    </message>
    <message>
        <source>recordAllFile</source>
        <translation>All recordings</translation>
    </message>
    <message>
        <source>recordDeleteTip</source>
        <translation>Delete the selected recordings?</translation>
    </message>
    <message>
        <source>recordDownloadSuccess</source>
        <translation>Download finished</translation>
    </message>
    <message>
        <source>recordDownloadFailed</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>recordOpenSuccess</source>
        <translation>Opened</translation>
    </message>
    <message>
        <source>recordOpenFailed</source>
        <translation>Could not open the recordings</translation>
    </message>
    <message>
        <source>deviceFirmwareUpdate</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>deviceVersionUpdateTip</source>
        <translation>A new firmware version is available for this camera.</translation>
    </message>
    <message>
        <source>deviceVersionInfoTip</source>
        <translation>Keep the camera powered and connected while it updates.</translation>
    </message>
    <message>
        <source>deviceUpdateNow</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>deviceUpdateTip</source>
        <translation>Do not turn off the camera while it updates.</translation>
    </message>
    <message>
        <source>deviceNoWirelessMicTip</source>
        <translation>No wireless microphone is paired.</translation>
    </message>
    <message>
        <source>feedbackContent</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>feedbackDescription</source>
        <translation>Describe the problem or your suggestion</translation>
    </message>
    <message>
        <source>feedbackContract</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>feedbackMailTip</source>
        <translation>Your e-mail address, so that we can answer</translation>
    </message>
    <message>
        <source>feedbackSharedLog</source>
        <translation>Attach log files</translation>
    </message>
    <message>
        <source>feedbackSubmit</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>feedbackSubmitFailed</source>
        <translation>Could not send the feedback</translation>
    </message>
    <message>
        <source>feedbackSubmitSuccess</source>
        <translation>Thank you for your feedback</translation>
    </message>
    <message>
        <source>feedbackSubmitConfirmTip</source>
        <translation>Send this feedback?</translation>
    </message>
    <message>
        <source>guideStep</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>guideClickAddCamera</source>
        <translation>Add a camera</translation>
    </message>
    <message>
        <source>guideClickAddCameraDesc</source>
        <translation>Click here to search for and connect your cameras.</translation>
    </message>
    <message>
        <source>guideClickLive</source>
        <translation>Go live</translation>
    </message>
    <message>
        <source>guideClickLiveDesc</source>
        <translation>Stream to one or more live platforms.</translation>
    </message>
    <message>
        <source>guideClickRecord</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>guideClickRecordDesc</source>
        <translation>Record the output on this computer or on the cameras' SD cards.</translation>
    </message>
    <message>
        <source>guideClickSdCard</source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>guideClickSdCardDesc</source>
        <translation>Browse and download the recordings on a camera's SD card.</translation>
    </message>
    <message>
        <source>guideClickAlbum</source>
        <translation>Recordings folder</translation>
    </message>
    <message>
        <source>guideClickAlbumDesc</source>
        <translation>Open the folder of your local recordings.</translation>
    </message>
    <message>
        <source>guideClickDirect</source>
        <translation>Auto director</translation>
    </message>
    <message>
        <source>guideClickDirectDesc</source>
        <translation>Switch between the cameras automatically.</translation>
    </message>
    <message>
        <source>guideClickMic</source>
        <translation>Monitor sound</translation>
    </message>
    <message>
        <source>guideClickMicDesc</source>
        <translation>Mute or unmute the sound on this computer.</translation>
    </message>
    <message>
        <source>guideClickRealtimeWindow</source>
        <translation>Live view</translation>
    </message>
    <message>
        <source>guideClickRealtimeWindowDesc</source>
        <translation>See the output as your audience sees it.</translation>
    </message>
    <message>
        <source>guideClickCropScale</source>
        <translation>Crop and zoom</translation>
    </message>
    <message>
        <source>guideClickCropScaleDesc</source>
        <translation>Zoom in on the current camera and follow faces.</translation>
    </message>
    <message>
        <source>guideClickCamera</source>
        <translation>Cameras</translation>
    </message>
    <message>
        <source>guideClickCameraDesc</source>
        <translation>Choose, set up and arrange your cameras.</translation>
    </message>
    <message>
        <source>guideClickAudio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>guideClickAudioDesc</source>
        <translation>Adjust the sound of each camera.</translation>
    </message>
    <message>
        <source>guideClickMaterial</source>
        <translation>Overlays</translation>
    </message>
    <message>
        <source>guideClickMaterialDesc</source>
        <translation>Lay logos, text, pictures and more over the output.</translation>
    </message>
    <message>
        <source>guideEnd</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>guideSkip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>facebookCanNotAccess</source>
        <translation>Facebook cannot be reached</translation>
    </message>
    <message>
        <source>facebookSelectAccount</source>
        <translation>Choose an account</translation>
    </message>
    <message>
        <source>facebookProfile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>facebookPage</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>facebookGroup</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>facebookAddAccount</source>
        <translation>Add account</translation>
    </message>
    <message>
        <source>facebookSettings</source>
        <translation>Facebook settings</translation>
    </message>
    <message>
        <source>facebookContentsNote</source>
        <translation>Post text</translation>
    </message>
    <message>
        <source>facebookReset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>facebookEditContentsNote</source>
        <translation>Say something about this live video</translation>
    </message>
    <message>
        <source>facebookMinimumAge</source>
        <translation>Minimum age</translation>
    </message>
    <message>
        <source>facebookMultipleCountries</source>
        <translation>Several countries</translation>
    </message>
    <message>
        <source>facebookRegion</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>facebookPrivacy</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>facebookPublic</source>
        <translation>Public</translation>
    </message>
    <message>
        <source>facebookAll</source>
        <translation>All</translation>
    </message>
    <message>
        <source>facebookEmbedEnable</source>
        <translation>Allow embedding</translation>
    </message>
    <message>
        <source>facebookPrivacyOption</source>
        <translation>Who can see this</translation>
    </message>
    <message>
        <source>facebookFriends</source>
        <translation>Friends</translation>
    </message>
    <message>
        <source>facebookOnlyYourself</source>
        <translation>Only me</translation>
    </message>
    <message>
        <source>cameraReconnectionFailedTitle</source>
        <translation>Reconnection failed</translation>
    </message>
    <message>
        <source>cameraReconnectionFailedContent</source>
        <translation>The camera could not be reconnected. Check that it is on and on the network.</translation>
    </message>
    <message>
        <source>cameraCommandRefused</source>
        <translation>%1: %2 refused it</translation>
    </message>
    <message>
        <source>cameraCommandSilent</source>
        <translation>%1: %2 did not answer</translation>
    </message>
    <message>
        <source>cameraCommandUnreachable</source>
        <translation>%1: %2 is not connected</translation>
    </message>
    <message>
        <source>cameraCommandRefusedTip</source>
        <translation>The camera kept its previous state. Wait until it has finished recording, streaming or updating, then try again.</translation>
    </message>
    <message>
        <source>cameraCommandSilentTip</source>
        <translation>The camera may not have done it. Check that it is on and on the same network as this computer, then try again.</translation>
    </message>
    <message>
        <source>cameraCommandUnreachableTip</source>
        <translation>Nothing was sent to the camera. Connect it again from its row in the camera list, then try again.</translation>
    </message>
    <message>
        <source>cameraReconfigure</source>
        <translation>Set up again</translation>
    </message>
    <message>
        <source>camera</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>updateCloseTip</source>
        <translation>The application must close to update.</translation>
    </message>
    <message>
        <source>updateCloseNow</source>
        <translation>Close now</translation>
    </message>
    <message>
        <source>goToGetStreamKey</source>
        <translation>Get the stream key</translation>
    </message>
    <message>
        <source>goToSetPermissions</source>
        <translation>Please allow access in %1 &gt; %2 &gt; %3.</translation>
    </message>
    <message>
        <source>ignoreRecommandSettings</source>
        <translation>Ignore recommended settings</translation>
    </message>
    <message>
        <source>pushStreamFailed</source>
        <translation>Live stream failed</translation>
    </message>
    <message>
        <source>cantConnectToRtmpServerDesc</source>
        <translation>Check the server URL and the stream key, then try again.</translation>
    </message>
    <message>
        <source>cantConnectToPlatformServerDesc</source>
        <translation>Check your network and the platform's status, then try again.</translation>
    </message>
    <message>
        <source>cantConnectToRtmpServer</source>
        <translation>Cannot connect to the RTMP server</translation>
    </message>
    <message>
        <source>removeDevice</source>
        <translation>Remove camera</translation>
    </message>
    <message>
        <source>micSound</source>
        <translation>Microphone sound</translation>
    </message>
    <message>
        <source>micEmpty</source>
        <translation>No microphone</translation>
    </message>
    <message>
        <source>micMain</source>
        <translation>Main microphone</translation>
    </message>
    <message>
        <source>hiddenNetwork</source>
        <translation>Hidden network</translation>
    </message>
    <message>
        <source>pleaseEnterTheNetworkName</source>
        <translation>Enter the network name</translation>
    </message>
    <message>
        <source>pleaseEnterThePassword</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>failedToConnectToThisNetwork</source>
        <translation>Could not connect to this network</translation>
    </message>
    <message>
        <source>connectCameraFailed</source>
        <translation>Could not connect to %1</translation>
    </message>
    <message>
        <source>failedToConnectToThisNetworkTip</source>
        <translation>Check the network’s password and that the camera is within its range, then try again.</translation>
    </message>
    <message>
        <source>install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>reinstall</source>
        <translation>Reinstall</translation>
    </message>
    <message>
        <source>uninstall</source>
        <translation>Uninstall</translation>
    </message>
    <message>
        <source>virtualCamera</source>
        <translation>Virtual camera</translation>
    </message>
    <message>
        <source>virtualCameraInstallFailed</source>
        <translation>The virtual camera could not be installed</translation>
    </message>
    <message>
        <source>virtualCameraPasswordNotGivenTip</source>
        <translation>The administrator's password was not given. Turn the virtual camera on again and enter the password when asked.</translation>
    </message>
    <message>
        <source>virtualCameraNotAllowedTip</source>
        <translation>The system did not let this account install the virtual camera's driver: the administrator's password was refused, or this account may not administer the computer. Turn the virtual camera on again and give an administrator's password.</translation>
    </message>
    <message>
        <source>virtualCameraPromptMissingTip</source>
        <translation>The system's password prompt (pkexec) is not installed. Install the &quot;pkexec&quot; package, then turn the virtual camera on again.</translation>
    </message>
    <message>
        <source>virtualCameraDamagedTip</source>
        <translation>Part of the studio's installation is missing or was changed. Reinstall Pravelo, then turn the virtual camera on again.</translation>
    </message>
    <message>
        <source>virtualCameraDriverTip</source>
        <translation>The system could not load the virtual camera's driver. Install the &quot;v4l2loopback-dkms&quot; package, restart the computer, then turn the virtual camera on again.</translation>
    </message>
    <message>
        <source>virtualCameraDriverBusyTip</source>
        <translation>The virtual camera's driver was already loaded for another program. Restart the computer, then turn the virtual camera on again.</translation>
    </message>
    <message>
        <source>virtualCameraStartFailed</source>
        <translation>The virtual camera could not be started</translation>
    </message>
    <message>
        <source>virtualCameraStartFailedTip</source>
        <translation>Close the programs that use the virtual camera, then turn it on again.</translation>
    </message>
    <message>
        <source>systemSettings</source>
        <translation>the help page</translation>
    </message>
    <message>
        <source>privacySecuritySetting</source>
        <translation>USB cameras</translation>
    </message>
    <message>
        <source>microphone</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>currentPushAddress</source>
        <translation>Current stream address</translation>
    </message>
    <message>
        <source>streamInputChangeTip</source>
        <translation>Changing the stream input quality restarts the camera streams.</translation>
    </message>
    <message>
        <source>inputMonitoring</source>
        <translation>udev rule</translation>
    </message>
    <message>
        <source>selectSaleChannelTip</source>
        <translation>Where did you buy your camera?</translation>
    </message>
    <message>
        <source>saleChannelTip</source>
        <translation>Purchase channel</translation>
    </message>
    <message>
        <source>saleChannel_1</source>
        <translation>Official website</translation>
    </message>
    <message>
        <source>saleChannel_2</source>
        <translation>Official flagship store</translation>
    </message>
    <message>
        <source>saleChannel_3</source>
        <translation>Online marketplace</translation>
    </message>
    <message>
        <source>saleChannel_4</source>
        <translation>Crowdfunding campaign</translation>
    </message>
    <message>
        <source>saleChannel_5</source>
        <translation>Electronics retailer</translation>
    </message>
    <message>
        <source>saleChannel_6</source>
        <translation>Camera shop</translation>
    </message>
    <message>
        <source>saleChannel_7</source>
        <translation>Department store</translation>
    </message>
    <message>
        <source>saleChannel_8</source>
        <translation>Distributor</translation>
    </message>
    <message>
        <source>saleChannel_9</source>
        <translation>Reseller</translation>
    </message>
    <message>
        <source>saleChannel_10</source>
        <translation>System integrator</translation>
    </message>
    <message>
        <source>saleChannel_11</source>
        <translation>Education supplier</translation>
    </message>
    <message>
        <source>saleChannel_12</source>
        <translation>Company purchase</translation>
    </message>
    <message>
        <source>saleChannel_13</source>
        <translation>Live-stream shop</translation>
    </message>
    <message>
        <source>saleChannel_14</source>
        <translation>Social media shop</translation>
    </message>
    <message>
        <source>saleChannel_15</source>
        <translation>Second-hand market</translation>
    </message>
    <message>
        <source>saleChannel_16</source>
        <translation>Trade fair</translation>
    </message>
    <message>
        <source>saleChannel_17</source>
        <translation>Gift</translation>
    </message>
    <message>
        <source>saleChannel_18</source>
        <translation>Prize or giveaway</translation>
    </message>
    <message>
        <source>saleChannel_19</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>storageDatabaseDamaged</source>
        <translation>The database is damaged or cannot be read. Nothing more is saved to it; the file is kept unchanged at %1</translation>
    </message>
    <message>
        <source>storageDatabaseSetAside</source>
        <translation>The database could not be read and was kept as %1. A new, empty database has been started.</translation>
    </message>
    <message>
        <source>connectFailedIdentity</source>
        <translation>The studio's own camera certificate cannot be read, so no camera accepts the connection. Reinstall Pravelo, or name the certificate file in PRAVELO_CLIENT_IDENTITY.</translation>
    </message>
    <message>
        <source>connectFailedTls</source>
        <translation>The secure connection to the camera failed (%1). The camera may not accept the studio's camera certificate: reinstall Pravelo, or name the maker's certificate file in PRAVELO_CLIENT_IDENTITY.</translation>
    </message>
    <message>
        <source>connectFailedCertificate</source>
        <translation>The camera shows another certificate than when it was first connected. If it was reset or replaced, remove it from the list and connect it again.</translation>
    </message>
    <message>
        <source>connectFailedNetwork</source>
        <translation>The camera could not be reached (%1). Check that it is on and on the same network as this computer.</translation>
    </message>
    <message>
        <source>connectCauseNotListening</source>
        <translation>Nothing at the camera's address accepts the connection (%1): the camera is off or still starting, or it has another address now.</translation>
    </message>
    <message>
        <source>connectCauseTimeout</source>
        <translation>The camera did not answer in time (%1): it may be out of Wi-Fi range, or the network holds its answers back.</translation>
    </message>
    <message>
        <source>connectCauseClosed</source>
        <translation>The camera ended the connection (%1): it may have been turned off or restarted, or it left the network.</translation>
    </message>
    <message>
        <source>connectCauseBusy</source>
        <translation>The camera is in use by another computer. Disconnect it there first.</translation>
    </message>
    <message>
        <source>connectCausePassword</source>
        <translation>The camera asks for its access password, and this computer has none that it accepts (it may have been changed on the camera).</translation>
    </message>
    <message>
        <source>connectRetryHere</source>
        <translation>Then click “%1” again.</translation>
    </message>
    <message>
        <source>connectRetryFromSearch</source>
        <translation>Then click “%1” to find the camera and connect it again.</translation>
    </message>
    <message>
        <source>connectRetryRemoveFirst</source>
        <translation>Remove it from the camera list, then click “%1” to find it and connect it with its password.</translation>
    </message>
    <message>
        <source>virtualCameraNoPromptAgentTip</source>
        <translation>No password prompt could be shown: this desktop session runs no authentication agent. Log in to a full desktop session (or start its authentication agent), then turn the virtual camera on again.</translation>
    </message>
    <message>
        <source>virtualCameraDriverLoadTip</source>
        <translation>The virtual camera's driver is installed but the system could not load it. Restart the computer, then turn the virtual camera on again; if it still fails, reinstall the &quot;v4l2loopback-dkms&quot; package.</translation>
    </message>
    <message>
        <source>virtualCameraHelperFailedTip</source>
        <translation>The studio's helper for the virtual camera failed. Turn the virtual camera on again; if it fails again, reinstall Pravelo.</translation>
    </message>
    <message>
        <source>faceModelMissing</source>
        <translation>Face following needs the face model, which cannot be loaded (%1). Reinstall Pravelo, or name the model file in PRAVELO_FACE_MODEL.</translation>
    </message>
    <message>
        <source>faceNotFound</source>
        <translation>No face found</translation>
    </message>
    <message>
        <source>keyringNotAnswering</source>
        <translation>The desktop keyring did not answer. Until Pravelo is started again, its passwords and keys are kept in a private file beside its database, readable only by you.</translation>
    </message>
    <message>
        <source>deviceNoWirelessMicAdvice</source>
        <translation>Switch the wireless microphone on, keep it close to the camera, then pair it again.</translation>
    </message>
    <message>
        <source>feedbackNotComplete</source>
        <translation>The feedback is not complete</translation>
    </message>
    <message>
        <source>feedbackSubmitFailedTip</source>
        <translation>What you wrote is still in the form. Check that this computer is connected to the internet, then send it again.</translation>
    </message>
    <message>
        <source>recordLocalStartFailed</source>
        <translation>Could not start recording on this computer</translation>
    </message>
    <message>
        <source>recordLocalStartFailedTip</source>
        <translation>Nothing was recorded. Try again; if it fails again, restart Pravelo.</translation>
    </message>
    <message>
        <source>recordFolderNotWritableTip</source>
        <translation>The recording folder %1 cannot be written to. Choose another folder in the recording settings, then record again.</translation>
    </message>
    <message>
        <source>recordDiskFullTip</source>
        <translation>The disk of the recording folder %1 is full. Free some space, or choose a folder on another disk in the recording settings, then record again.</translation>
    </message>
    <message>
        <source>recordLocalStopped</source>
        <translation>Recording on this computer stopped: the file could not be written</translation>
    </message>
    <message>
        <source>recordLocalStoppedTip</source>
        <translation>What was recorded until then is kept in %1. Check the disk of that folder, then record again.</translation>
    </message>
</context>
</TS>
