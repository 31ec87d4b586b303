// Sinhala wordings of the page's texts, keyed by the exact English text.
// The table is assembled from parts in a fixed order; where a later part holds a key again,
// its wording is the one shown.
// Conjuncts keep their zero-width joiner (U+200D), as in ඉංග්‍රීසි and අවශ්‍ය.
import type { TextKey } from './en';

type Part = Partial<Record<TextKey, string>>;

// Start-up, sign-in and Google sign-in
const startUp: Part = {
  "This device already has an account. Use Sign in to access it.":
    "මෙම උපාංගයේ දැනටමත් ගිණුමක් ඇත. එයට පිවිසීමට පුරනය වන්න.",
  "This installation already has an account. Sign in with an account already saved on this computer.":
    "මෙම ස්ථාපනයේ දැනටමත් ගිණුමක් ඇත. මෙම පරිගණකයේ දැනටමත් සුරැකි ගිණුමකින් පුරනය වන්න.",
  "Workspace ready":
    "වැඩබිම සූදානම්",
  "Ready for account access":
    "ගිණුම් ප්‍රවේශයට සූදානම්",
  "Could not finish startup":
    "ආරම්භය සම්පූර්ණ කළ නොහැකි විය",
  "The page stopped unexpectedly and was loaded again. Anything not yet saved must be entered again.":
    "පිටුව අනපේක්ෂිත ලෙස නතර වී නැවත පූරණය විය. තවම සුරැකී නැති දේ නැවත ඇතුළත් කළ යුතුය.",
  "Checking your local session…":
    "ඔබගේ දේශීය සැසිය පරීක්ෂා කරමින්…",
  "Loading institute settings and profile…":
    "ආයතන සැකසීම් සහ පැතිකඩ පූරණය වෙමින්…",
  "Checking installation details…":
    "ස්ථාපන විස්තර පරීක්ෂා කරමින්…",
  "Desktop edition":
    "ඩෙස්ක්ටොප් සංස්කරණය",
  "Welcome back.":
    "නැවත සාදරයෙන් පිළිගනිමු.",
  "Reset local password":
    "දේශීය මුරපදය යළි සකසන්න",
  "Password recovery requires the Google account linked to this workspace, or the matching Gmail account for an unlinked owner.":
    "මුරපදය ප්‍රතිසාධනය සඳහා මෙම වැඩබිමට සම්බන්ධ කළ Google ගිණුම හෝ, සම්බන්ධ නොකළ හිමිකරුවෙකු නම් ගැළපෙන Gmail ගිණුම අවශ්‍ය වේ.",
  "Sign in once on this computer. Reopen offline without signing in again, until you sign out.":
    "මෙම පරිගණකයේ එක් වරක් පුරනය වන්න. ඔබ වරන තුරු නැවත පුරනය නොවී නොබැඳිව යළි විවෘත කළ හැක.",
  "Works offline":
    "නොබැඳිව ක්‍රියා කරයි",
  "Saved on this computer":
    "මෙම පරිගණකයේ සුරැකේ",
  "Language":
    "භාෂාව",
  "Account access":
    "ගිණුම් ප්‍රවේශය",
  "Sign up":
    "ලියාපදිංචි වන්න",
  "GET STARTED":
    "ආරම්භ කරන්න",
  "Your institute,":
    "ඔබගේ ආයතනය,",
  "in good hands.":
    "සුරක්ෂිත අත්වල.",
  "English, Sinhala & Tamil":
    "ඉංග්‍රීසි, සිංහල සහ දෙමළ",
  "Your records stay on this computer.":
    "ඔබගේ ලේඛන මෙම පරිගණකයේම පවතී.",
  "Create institute account":
    "ආයතන ගිණුම සාදන්න",
  "Full name":
    "සම්පූර්ණ නම",
  "Waiting for Google…":
    "Google සඳහා රැඳී සිටිමින්…",
  "Complete sign-in in your browser, then return here. This request expires after two minutes.":
    "ඔබගේ බ්‍රවුසරයේ පුරනය සම්පූර්ණ කර, පසුව මෙහි නැවත එන්න. මෙම ඉල්ලීම මිනිත්තු දෙකකින් කල් ඉකුත් වේ.",
  "Link your Google account":
    "ඔබගේ Google ගිණුම සම්බන්ධ කරන්න",
  "Enter this account’s existing local password to link Google securely. Future Google sign-ins will open your workspace directly.":
    "Google ආරක්ෂිතව සම්බන්ධ කිරීමට මෙම ගිණුමේ පවතින දේශීය මුරපදය ඇතුළත් කරන්න. ඉදිරියේදී Google මගින් පුරනය වූ විට ඔබගේ වැඩබිම සෘජුවම විවෘත වේ.",
  "Existing local password":
    "පවතින දේශීය මුරපදය",
  "Confirm offline password":
    "නොබැඳි මුරපදය තහවුරු කරන්න",
  "Complete Google sign-in":
    "Google පුරනය සම්පූර්ණ කරන්න",
  "The portal did not forward the PKCE verifier. Restart the updated portal and try Google sign-in again.":
    "ද්වාරය PKCE සත්‍යාපකය යොමු කළේ නැත. යාවත්කාලීන කළ ද්වාරය යළි ආරම්භ කර Google පුරනය නැවත උත්සාහ කරන්න.",
  "Google could not verify this authorization code. Start Google sign-in again.":
    "Google හට මෙම අවසර කේතය සත්‍යාපනය කළ නොහැකි විය. Google පුරනය නැවත අරඹන්න.",
  "Google authorization failed. Ask the portal administrator to check the Desktop OAuth client settings.":
    "Google අවසරය අසාර්ථක විය. Desktop OAuth සේවාලාභී සැකසීම් පරීක්ෂා කරන ලෙස ද්වාර පරිපාලකගෙන් ඉල්ලන්න.",
};

// Record forms, appearance, sign-in fields, navigation, students, classes, check-in, profile, institute settings and cards
const base: Part = {
  "Form sections":
    "පෝරම කොටස්",
  "Profile":
    "පැතිකඩ",
  "Guardian":
    "භාරකරු",
  "Details":
    "විස්තර",
  "Fees & notes":
    "ගාස්තු සහ සටහන්",
  "Save without optional details?":
    "විකල්ප විස්තර නොමැතිව සුරකින්නද?",
  "Required details are complete. These optional details can be added later:":
    "අවශ්‍ය විස්තර සම්පූර්ණයි. මෙම විකල්ප විස්තර පසුව එක් කළ හැක:",
  "Keep editing":
    "දිගටම සංස්කරණය කරන්න",
  "Save for now":
    "දැනට සුරකින්න",
  "Select at least one day with an end time after its start time.":
    "ආරම්භක වේලාවට පසු අවසන් වේලාවක් ඇති අවම වශයෙන් එක් දිනයක් තෝරන්න.",
  "System":
    "පද්ධතිය",
  "Light":
    "ආලෝකමත්",
  "Dark":
    "අඳුරු",
  "Appearance":
    "පෙනුම",
  "INSTITUTE OS · OFFLINE":
    "ආයතන OS · නොබැඳි",
  "Sign in":
    "පුරනය වන්න",
  "Forgot password?":
    "මුරපදය අමතක වුණාද?",
  "Show":
    "පෙන්වන්න",
  "Hide":
    "සඟවන්න",
  "Continue with Google":
    "Google සමඟ ඉදිරියට යන්න",
  "Sign up with Google":
    "Google සමඟ ලියාපදිංචි වන්න",
  "or continue with email":
    "හෝ ඊමේල් සමඟ ඉදිරියට යන්න",
  "or sign up with email":
    "හෝ ඊමේල් සමඟ ලියාපදිංචි වන්න",
  "Email":
    "ඊමේල්",
  "Password":
    "මුරපදය",
  "Confirm password":
    "මුරපදය තහවුරු කරන්න",
  "WORKSPACE":
    "වැඩබිම",
  "Overview":
    "දළ විශ්ලේෂණය",
  "Students":
    "සිසුන්",
  "Classes":
    "පන්ති",
  "Attendance":
    "පැමිණීම",
  "My profile":
    "මගේ පැතිකඩ",
  "Back up":
    "උපස්ථ කරන්න",
  "Sign out":
    "වරන්න",
  "Students, classes, and attendance beautifully in sync on this computer.":
    "සිසුන්, පන්ති සහ පැමිණීම මෙම පරිගණකයේ මනාව සමමුහුර්තව.",
  "Open attendance":
    "පැමිණීම විවෘත කරන්න",
  "Add student":
    "සිසුවෙකු එක් කරන්න",
  "Phone":
    "දුරකථනය",
  "optional":
    "විකල්ප",
  "All students":
    "සියලු සිසුන්",
  "Name":
    "නම",
  "Add class":
    "පන්තියක් එක් කරන්න",
  "Class name":
    "පන්තියේ නම",
  "Schedule":
    "කාලසටහන",
  "Enrol student":
    "සිසුවා පන්තියට බඳවා ගන්න",
  "Student":
    "සිසුවා",
  "Class":
    "පන්තිය",
  "Enrol":
    "බඳවා ගන්න",
  "Check in":
    "පැමිණීම සටහන් කරන්න",
  "Date":
    "දිනය",
  "Card code":
    "කාඩ්පත් කේතය",
  "Record attendance":
    "පැමිණීම සටහන් කරන්න",
  "Check-ins":
    "පැමිණීම් සටහන්",
  "Time":
    "වේලාව",
  "YOUR ACCOUNT":
    "ඔබගේ ගිණුම",
  "Keep your account details and sign-in password up to date.":
    "ඔබගේ ගිණුම් විස්තර සහ පුරනය වීමේ මුරපදය යාවත්කාලීනව තබා ගන්න.",
  "Owner":
    "හිමිකරු",
  "Personal details":
    "පුද්ගලික විස්තර",
  "Institute default":
    "ආයතනයේ පෙරනිමිය",
  "Save profile":
    "පැතිකඩ සුරකින්න",
  "Change password":
    "මුරපදය වෙනස් කරන්න",
  "Current password":
    "වත්මන් මුරපදය",
  "New password":
    "නව මුරපදය",
  "Confirm new password":
    "නව මුරපදය තහවුරු කරන්න",
  "Update password":
    "මුරපදය යාවත්කාලීන කරන්න",
  "OWNER SETTINGS":
    "හිමිකරු සැකසීම්",
  "Institute identity":
    "ආයතන අනන්‍යතාව",
  "These details identify your institute on cards and future reports.":
    "මෙම විස්තර කාඩ්පත් සහ ඉදිරි වාර්තාවල ඔබගේ ආයතනය හඳුනා ගැනීමට යොදා ගැනේ.",
  "Institute name":
    "ආයතනයේ නම",
  "Contact phone":
    "සම්බන්ධතා දුරකථනය",
  "Contact email":
    "සම්බන්ධතා ඊමේල්",
  "Website":
    "වෙබ් අඩවිය",
  "Location":
    "ස්ථානය",
  "Set the location printed on student cards and used by your team.":
    "සිසු කාඩ්පත්වල මුද්‍රණය වන සහ ඔබගේ කණ්ඩායම භාවිත කරන ස්ථානය සකසන්න.",
  "Country":
    "රට",
  "State / province":
    "ප්‍රාන්තය / පළාත",
  "City":
    "නගරය",
  "Postal code":
    "තැපැල් කේතය",
  "Language & formats":
    "භාෂාව සහ ආකෘති",
  "Default language":
    "පෙරනිමි භාෂාව",
  "Number format":
    "සංඛ්‍යා ආකෘතිය",
  "Date format":
    "දින ආකෘතිය",
  "Time zone":
    "වේලා කලාපය",
  "Appearance & branding":
    "පෙනුම සහ සන්නාමකරණය",
  "System follows your Windows light or dark setting automatically.":
    "පද්ධතිය ඔබගේ Windows ආලෝකමත් හෝ අඳුරු සැකසුම ස්වයංක්‍රීයව අනුගමනය කරයි.",
  "Accent color":
    "අවධාරණ වර්ණය",
  "Violet":
    "දම්",
  "Teal":
    "හරිත නිල්",
  "Blue":
    "නිල්",
  "Coral":
    "කොරල්",
  "Save institute settings":
    "ආයතන සැකසීම් සුරකින්න",
  "Student card":
    "සිසු කාඩ්පත",
  "Print card":
    "කාඩ්පත මුද්‍රණය කරන්න",
  "View card":
    "කාඩ්පත බලන්න",
  "Choose a student":
    "සිසුවෙකු තෝරන්න",
  "Choose a class":
    "පන්තියක් තෝරන්න",
  "Password updated.":
    "මුරපදය යාවත්කාලීන කරන ලදී.",
  "Institute settings saved.":
    "ආයතන සැකසීම් සුරකින ලදී.",
  "Passwords do not match.":
    "මුරපද නොගැළපේ.",
  "Owner / admin":
    "හිමිකරු / පරිපාලක",
  "Staff":
    "කාර්ය මණ්ඩලය",
};

// First-run guide
const firstRunGuide: Part = {
  "Getting started":
    "ආරම්භ කිරීම",
  "Replay workspace guide":
    "වැඩබිම් මඟපෙන්වීම නැවත ධාවනය කරන්න",
  "Skip guide":
    "මඟපෙන්වීම මඟහරින්න",
  "Step":
    "පියවර",
  "Finish":
    "අවසන් කරන්න",
  "English is used when a translation is unavailable.":
    "පරිවර්තනයක් නොමැති විට ඉංග්‍රීසි භාවිත වේ.",
  "Click Teachers to manage instructor profiles.":
    "ගුරු පැතිකඩ කළමනාකරණය කිරීමට ගුරුවරුන් ක්ලික් කරන්න.",
  "Click Subjects to organise what your institute teaches.":
    "ඔබගේ ආයතනය උගන්වන දෑ සංවිධානය කිරීමට විෂයයන් ක්ලික් කරන්න.",
  "Click Classes to set schedules, teachers and monthly fees.":
    "කාලසටහන්, ගුරුවරුන් සහ මාසික ගාස්තු සැකසීමට පන්ති ක්ලික් කරන්න.",
  "Click Students to register learners and enrol them in classes.":
    "ඉගෙනුම්ලාභීන් ලියාපදිංචි කර පන්තිවලට බඳවා ගැනීමට සිසුන් ක්ලික් කරන්න.",
  "Click Attendance to check students in with their cards.":
    "සිසුන්ගේ කාඩ්පත් මගින් ඔවුන්ගේ පැමිණීම සටහන් කිරීමට පැමිණීම ක්ලික් කරන්න.",
  "Click Fees to record a monthly payment and review outstanding balances.":
    "මාසික ගෙවීමක් සටහන් කිරීමට සහ හිඟ ශේෂ සමාලෝචනය කිරීමට ගාස්තු ක්ලික් කරන්න.",
  "Click Academics to record marks and review student progress.":
    "ලකුණු සටහන් කිරීමට සහ සිසු ප්‍රගතිය සමාලෝචනය කිරීමට අධ්‍යයන ක්ලික් කරන්න.",
};

// Device display preferences
const displayPreferences: Part = {
  "Workspace settings":
    "වැඩබිම් සැකසීම්",
  "Text size & shortcuts":
    "අකුරු ප්‍රමාණය සහ කෙටිමං",
  "Interface language":
    "අතුරු මුහුණත් භාෂාව",
  "Layout direction":
    "පිරිසැලසුම් දිශාව",
  "Left to right (LTR)":
    "වමේ සිට දකුණට (LTR)",
  "Right to left (RTL)":
    "දකුණේ සිට වමට (RTL)",
  "Enable keyboard shortcuts":
    "යතුරුපුවරු කෙටිමං සක්‍රිය කරන්න",
  "These preferences apply to this device.":
    "මෙම මනාප මෙම උපාංගයට අදාළ වේ.",
  "Decrease text size":
    "අකුරු ප්‍රමාණය අඩු කරන්න",
  "Increase text size":
    "අකුරු ප්‍රමාණය වැඩි කරන්න",
  "Reset":
    "යළි සකසන්න",
};

// Updates, backup and account and settings errors
const updatesAndAccountErrors: Part = {
  "Update available: {version}":
    "යාවත්කාලීනයක් ඇත: {version}",
  "Review update":
    "යාවත්කාලීනය සමාලෝචනය කරන්න",
  "Check for updates":
    "යාවත්කාලීන සඳහා පරීක්ෂා කරන්න",
  "Update software":
    "මෘදුකාංගය යාවත්කාලීන කරන්න",
  "Restart and install":
    "යළි ආරම්භ කර ස්ථාපනය කරන්න",
  "downloaded":
    "බාගත විය",
  "An update is available.":
    "යාවත්කාලීනයක් ඇත.",
  "You have the latest version.":
    "ඔබ සතුව නවතම අනුවාදය ඇත.",
  "Ready to restart and install.":
    "යළි ආරම්භ කර ස්ථාපනය කිරීමට සූදානම්.",
  "Updates are checked automatically after owner sign-in. You choose when to download and install.":
    "හිමිකරු පුරනය වූ පසු යාවත්කාලීන ස්වයංක්‍රීයව පරීක්ෂා කෙරේ. බාගත කර ස්ථාපනය කරන්නේ කවදාද යන්න ඔබ තීරණය කරයි.",
  "Main navigation":
    "ප්‍රධාන සංචාලනය",
  "Close":
    "වසන්න",
  "Backup saved to {path}":
    "උපස්ථය {path} වෙත සුරකින ලදී",
  "Enter a valid email address.":
    "වලංගු ඊමේල් ලිපිනයක් ඇතුළත් කරන්න.",
  "Incorrect email or password.":
    "ඊමේල් හෝ මුරපදය වැරදියි.",
  "Password must have 8 to 256 characters.":
    "මුරපදයේ අක්ෂර 8 සිට 256 දක්වා තිබිය යුතුය.",
  "Current password is incorrect.":
    "වත්මන් මුරපදය වැරදියි.",
  "An account with this email already exists.":
    "මෙම ඊමේල් සහිත ගිණුමක් දැනටමත් පවතී.",
  "Choose a supported number format.":
    "සහාය දක්වන සංඛ්‍යා ආකෘතියක් තෝරන්න.",
  "Choose a valid time zone.":
    "වලංගු වේලා කලාපයක් තෝරන්න.",
  "Choose a valid currency.":
    "වලංගු මුදල් ඒකකයක් තෝරන්න.",
  "Website must start with http:// or https://.":
    "වෙබ් අඩවිය http:// හෝ https:// වලින් ආරම්භ විය යුතුය.",
  "Sign in to continue.":
    "ඉදිරියට යාමට පුරනය වන්න.",
};

// Teachers, subjects, students, classes, timetables, attendance settings, camera and cards
const records: Part = {
  "Teachers":
    "ගුරුවරුන්",
  "Subjects":
    "විෂයයන්",
  "Subject":
    "විෂය",
  "Instructor":
    "ගුරුවරයා",
  "Add teacher":
    "ගුරුවරයෙකු එක් කරන්න",
  "Edit teacher":
    "ගුරුවරයා සංස්කරණය කරන්න",
  "Save teacher":
    "ගුරුවරයා සුරකින්න",
  "Add subject":
    "විෂයක් එක් කරන්න",
  "Edit subject":
    "විෂය සංස්කරණය කරන්න",
  "Save subject":
    "විෂය සුරකින්න",
  "Subject name":
    "විෂයයේ නම",
  "Edit student":
    "සිසුවා සංස්කරණය කරන්න",
  "Save student":
    "සිසුවා සුරකින්න",
  "Edit class":
    "පන්තිය සංස්කරණය කරන්න",
  "Save class":
    "පන්තිය සුරකින්න",
  "Date of birth":
    "උපන් දිනය",
  "Guardian name":
    "භාරකරුගේ නම",
  "Guardian phone":
    "භාරකරුගේ දුරකථනය",
  "Description":
    "විස්තරය",
  "Country code":
    "රටේ කේතය",
  "Choose country":
    "රට තෝරන්න",
  "Choose a country and enter a valid phone number.":
    "රටක් තෝරා වලංගු දුරකථන අංකයක් ඇතුළත් කරන්න.",
  "Enrol in classes":
    "පන්තිවලට බඳවා ගන්න",
  "Enrolled classes":
    "ඇතුළත් වූ පන්ති",
  "Enrolled students":
    "ඇතුළත් වූ සිසුන්",
  "Assigned classes":
    "පවරා ඇති පන්ති",
  "Withdraw":
    "ඉවත් කරන්න",
  "Assign instructor":
    "ගුරුවරයා පවරන්න",
  "This replaces the current class instructor.":
    "මෙය පන්තියේ වත්මන් ගුරුවරයා ප්‍රතිස්ථාපනය කරයි.",
  "Choose a subject":
    "විෂයක් තෝරන්න",
  "Choose an instructor":
    "ගුරුවරයෙකු තෝරන්න",
  "Teaching days and times":
    "ඉගැන්වීමේ දින සහ වේලාවන්",
  "Monday":
    "සඳුදා",
  "Tuesday":
    "අඟහරුවාදා",
  "Wednesday":
    "බදාදා",
  "Thursday":
    "බ්‍රහස්පතින්දා",
  "Friday":
    "සිකුරාදා",
  "Saturday":
    "සෙනසුරාදා",
  "Sunday":
    "ඉරිදා",
  "Start":
    "ආරම්භය",
  "End":
    "අවසානය",
  "minutes":
    "මිනිත්තු",
  "End must follow start":
    "අවසානය ආරම්භයට පසුව විය යුතුය",
  "Copy first time to selected days":
    "පළමු වේලාව තෝරාගත් දිනවලට පිටපත් කරන්න",
  "Complete setup for this existing class.":
    "පවතින මෙම පන්තිය සඳහා සැකසුම සම්පූර්ණ කරන්න.",
  "Setup required":
    "සැකසුම අවශ්‍යයි",
  "Instructor is inactive. Reassign this class.":
    "ගුරුවරයා අක්‍රියයි. මෙම පන්තිය වෙනත් අයෙකුට පවරන්න.",
  "Active":
    "සක්‍රිය",
  "Inactive":
    "අක්‍රිය",
  "All":
    "සියල්ල",
  "Status":
    "තත්ත්වය",
  "Actions":
    "ක්‍රියා",
  "Edit":
    "සංස්කරණය කරන්න",
  "Activate":
    "සක්‍රිය කරන්න",
  "Deactivate":
    "අක්‍රිය කරන්න",
  "Cancel":
    "අවලංගු කරන්න",
  "No records available.":
    "ලේඛන කිසිවක් නොමැත.",
  "Saved successfully.":
    "සාර්ථකව සුරකින ලදී.",
  "Loading…":
    "පූරණය වෙමින්…",
  "Retry":
    "නැවත උත්සාහ කරන්න",
  "Enable attendance":
    "පැමිණීම සක්‍රිය කරන්න",
  "Enabled":
    "සක්‍රියයි",
  "Disabled":
    "අක්‍රියයි",
  "Minutes before class start":
    "පන්තිය ආරම්භයට පෙර මිනිත්තු",
  "Minutes after class start":
    "පන්තිය ආරම්භයෙන් පසු මිනිත්තු",
  "Save attendance settings":
    "පැමිණීම් සැකසීම් සුරකින්න",
  "Turn attendance off now":
    "දැන් පැමිණීම අක්‍රිය කරන්න",
  "Open":
    "විවෘතයි",
  "Upcoming":
    "ඉදිරියේදී",
  "Closed":
    "වසා ඇත",
  "History date":
    "ඉතිහාස දිනය",
  "Scan a QR or barcode card, or enter its code.":
    "QR හෝ තීරු කේත කාඩ්පතක් ස්කෑන් කරන්න, නැතහොත් එහි කේතය ඇතුළත් කරන්න.",
  "Start camera":
    "කැමරාව අරඹන්න",
  "Stop camera":
    "කැමරාව නවත්වන්න",
  "Camera preview":
    "කැමරා පෙරදසුන",
  "Camera unavailable. Allow camera access or use a USB scanner or manual entry.":
    "කැමරාව ලබා ගත නොහැක. කැමරා ප්‍රවේශයට ඉඩ දෙන්න, නැතහොත් USB ස්කෑනරයක් හෝ අතින් ඇතුළත් කිරීම භාවිත කරන්න.",
  "Card format":
    "කාඩ්පත් ආකෘතිය",
  "Attendance barcode":
    "පැමිණීම් තීරු කේතය",
};

// Record, timetable and attendance errors
const recordErrors: Part = {
  "Address":
    "ලිපිනය",
  "No check-ins for this date.":
    "මෙම දිනය සඳහා පැමිණීම් සටහන් නොමැත.",
  "Activate this student first.":
    "පළමුව මෙම සිසුවා සක්‍රිය කරන්න.",
  "Select an active teacher assigned to this subject.":
    "මෙම විෂයට පවරා ඇති සක්‍රිය ගුරුවරයෙකු තෝරන්න.",
  "Reassign this teacher’s classes before removing their subject.":
    "විෂය ඉවත් කිරීමට පෙර මෙම ගුරුවරයාගේ පන්ති වෙනත් අයට පවරන්න.",
  "Select at least one weekday.":
    "අවම වශයෙන් සතියේ එක් දිනයක් තෝරන්න.",
  "End time must be after start time on the same day.":
    "අවසන් වේලාව එදිනම ආරම්භක වේලාවට පසුව විය යුතුය.",
  "Attendance is disabled for this class.":
    "මෙම පන්තිය සඳහා පැමිණීම අක්‍රිය කර ඇත.",
  "Attendance is outside the permitted time window.":
    "පැමිණීම අවසර ලත් කාල පරාසයෙන් පිටතය.",
  "Attendance uses the scheduled occurrence date.":
    "පැමිණීම සඳහා සැලසුම් කළ පන්ති දිනය භාවිත වේ.",
  "Card not found.":
    "කාඩ්පත හමු නොවීය.",
  "Student is not enrolled in this class.":
    "සිසුවා මෙම පන්තියට ඇතුළත් වී නැත.",
  "Complete this class’s timetable first.":
    "පළමුව මෙම පන්තියේ කාලසටහන සම්පූර්ණ කරන්න.",
  "Use offsets from 0 to 1440 minutes and a nonempty window.":
    "මිනිත්තු 0 සිට 1440 දක්වා පරතර සහ හිස් නොවන කාල පරාසයක් භාවිත කරන්න.",
  "A matching record already exists or a related record is missing.":
    "ගැළපෙන ලේඛනයක් දැනටමත් පවතී, නැතහොත් සම්බන්ධිත ලේඛනයක් අස්ථානගත වී ඇත.",
  "Database operation failed. Please retry.":
    "දත්ත සමුදා මෙහෙයුම අසාර්ථක විය. කරුණාකර නැවත උත්සාහ කරන්න.",
  "Phone number does not match the selected country.":
    "දුරකථන අංකය තෝරාගත් රටට නොගැළපේ.",
  "Choose a country and enter a valid international phone number.":
    "රටක් තෝරා වලංගු ජාත්‍යන්තර දුරකථන අංකයක් ඇතුළත් කරන්න.",
  "Date of birth cannot be in the future.":
    "උපන් දිනය අනාගතයේ විය නොහැක.",
  "Only one session per weekday is supported.":
    "සතියේ එක් දිනයකට එක් සැසියක් පමණක් සහාය දක්වයි.",
  "Select a valid time.":
    "වලංගු වේලාවක් තෝරන්න.",
  "Select an explicit IANA time zone.":
    "නිශ්චිත IANA වේලා කලාපයක් තෝරන්න.",
  "Record no longer exists.":
    "ලේඛනය තවදුරටත් නොපවතී.",
};

// Date and time pickers
const pickers: Part = {
  "Choose date":
    "දිනය තෝරන්න",
  "Previous month":
    "පෙර මාසය",
  "Next month":
    "ඊළඟ මාසය",
  "Month":
    "මාසය",
  "Year":
    "වර්ෂය",
  "Hours":
    "පැය",
  "Minutes":
    "මිනිත්තු",
  "Done":
    "අවසන්",
  "Clear":
    "හිස් කරන්න",
  "Today":
    "අද",
};

// Fees, payments, receipts, student look-up, keyboard shortcuts and payment errors
const fees: Part = {
  "Fees":
    "ගාස්තු",
  "Monthly fee":
    "මාසික ගාස්තුව",
  "Choose currency":
    "මුදල් ඒකකය තෝරන්න",
  "Not configured":
    "සකසා නැත",
  "Collection":
    "එකතු කිරීම",
  "Monthly charges":
    "මාසික අය කිරීම්",
  "Fee":
    "ගාස්තුව",
  "Paid":
    "ගෙවා ඇත",
  "Unpaid":
    "නොගෙවූ",
  "Partially paid":
    "අර්ධ වශයෙන් ගෙවා ඇත",
  "Waived":
    "ගාස්තුව අත්හැර ඇත",
  "Cancelled":
    "අවලංගු කර ඇත",
  "Not charged":
    "අය කර නැත",
  "Outstanding":
    "හිඟ මුදල",
  "Collect payment":
    "ගෙවීම ලබා ගන්න",
  "Record payment":
    "ගෙවීම සටහන් කරන්න",
  "Review payment":
    "ගෙවීම සමාලෝචනය කරන්න",
  "Confirm payment":
    "ගෙවීම තහවුරු කරන්න",
  "Amount paid":
    "ගෙවූ මුදල",
  "Method":
    "ක්‍රමය",
  "cash":
    "අත්පිට මුදල්",
  "bank":
    "බැංකුව",
  "other":
    "වෙනත්",
  "Reference":
    "යොමු අංකය",
  "Received on":
    "ලැබුණු දිනය",
  "Reason":
    "හේතුව",
  "Back":
    "ආපසු",
  "Saving…":
    "සුරකිමින්…",
  "Payment receipt":
    "ගෙවීම් රිසිට්පත",
  "Receipt":
    "රිසිට්පත",
  "Print receipt":
    "රිසිට්පත මුද්‍රණය කරන්න",
  "VOIDED":
    "බල රහිත කරන ලදී",
  "Collected by":
    "එකතු කළේ",
  "Payment is saved. You can reprint this receipt from payment history.":
    "ගෙවීම සුරකින ලදී. ගෙවීම් ඉතිහාසයෙන් ඔබට මෙම රිසිට්පත නැවත මුද්‍රණය කළ හැක.",
  "Payment history":
    "ගෙවීම් ඉතිහාසය",
  "Audit history":
    "විගණන ඉතිහාසය",
  "issue":
    "නිකුත් කිරීම",
  "adjust":
    "සංශෝධනය",
  "payment":
    "ගෙවීම",
  "void":
    "බල රහිත කිරීම",
  "Find student":
    "සිසුවා සොයන්න",
  "Select student":
    "සිසුවා තෝරන්න",
  "View details":
    "විස්තර බලන්න",
  "Student details":
    "සිසු විස්තර",
  "Fees & payments":
    "ගාස්තු සහ ගෙවීම්",
  "Withdrawn":
    "ඉවත් වී ඇත",
  "From":
    "සිට",
  "To":
    "දක්වා",
  "Check-in time":
    "පැමිණි වේලාව",
  "Previous":
    "පෙර",
  "Next":
    "ඊළඟ",
  "Keyboard shortcuts":
    "යතුරුපුවරු කෙටිමං",
  "Search shortcuts":
    "කෙටිමං සොයන්න",
  "Search students":
    "සිසුන් සොයන්න",
  "Find a student by name, ID, or card code":
    "නම, හැඳුනුම් අංකය හෝ කාඩ්පත් කේතයෙන් සිසුවෙකු සොයන්න",
  "Open student registration":
    "සිසු ලියාපදිංචිය විවෘත කරන්න",
  "Open attendance and focus card input":
    "පැමිණීම විවෘත කර කාඩ්පත් ආදාන ක්ෂේත්‍රය වෙත යොමු වන්න",
  "Open fee collection and focus card input":
    "ගාස්තු එකතු කිරීම විවෘත කර කාඩ්පත් ආදාන ක්ෂේත්‍රය වෙත යොමු වන්න",
  "Search available keyboard commands":
    "ලබා ගත හැකි යතුරුපුවරු විධාන සොයන්න",
  "Close topmost popup":
    "ඉහළින්ම ඇති උත්පතනය වසන්න",
  "Resolve card in scan field":
    "ස්කෑන් ක්ෂේත්‍රයේ ඇති කාඩ්පත හඳුනා ගන්න",
  "Scanning never confirms a payment. Review and confirm each payment.":
    "ස්කෑන් කිරීමෙන් කිසි විටෙක ගෙවීමක් තහවුරු නොවේ. සෑම ගෙවීමක්ම සමාලෝචනය කර තහවුරු කරන්න.",
  "Name, ID, or card code":
    "නම, හැඳුනුම් අංකය හෝ කාඩ්පත් කේතය",
  "Enter a valid amount.":
    "වලංගු මුදලක් ඇතුළත් කරන්න.",
  "Too many decimal places for this currency.":
    "මෙම මුදල් ඒකකයට දශම ස්ථාන වැඩියි.",
  "Invalid amount.":
    "අවලංගු මුදලකි.",
  "Choose a valid month.":
    "වලංගු මාසයක් තෝරන්න.",
  "Select students.":
    "සිසුන් තෝරන්න.",
  "Configure a class fee first.":
    "පළමුව පන්ති ගාස්තුවක් සකසන්න.",
  "Only the owner can correct fees or backdate payments.":
    "ගාස්තු නිවැරදි කිරීමට හෝ ගෙවීම් පෙර දිනයකින් සටහන් කිරීමට හැක්කේ හිමිකරුට පමණි.",
  "Student has no enrollment in this class.":
    "මෙම පන්තියේ සිසුවාට ඇතුළත් වීමක් නොමැත.",
  "Charge not found.":
    "අය කිරීම හමු නොවීය.",
  "Payment request already used.":
    "ගෙවීම් ඉල්ලීම දැනටමත් භාවිත කර ඇත.",
  "Payment must be positive and cannot exceed the balance.":
    "ගෙවීම ධන අගයක් විය යුතු අතර ශේෂය ඉක්මවිය නොහැක.",
  "Choose a payment method.":
    "ගෙවීම් ක්‍රමයක් තෝරන්න.",
  "Received date cannot be in the future.":
    "ලැබුණු දිනය අනාගතයේ විය නොහැක.",
  "Payment not found.":
    "ගෙවීම හමු නොවීය.",
  "Reason is required.":
    "හේතුව අවශ්‍යයි.",
  "Printing failed. Payment is saved; retry printing.":
    "මුද්‍රණය අසාර්ථක විය. ගෙවීම සුරකින ලදී; නැවත මුද්‍රණය කිරීමට උත්සාහ කරන්න.",
};

// Dues, months and monthly fees
const dues: Part = {
  "Dues":
    "ගෙවිය යුතු මුදල්",
  "Select month":
    "මාසය තෝරන්න",
  "Previous year":
    "පෙර වර්ෂය",
  "Next year":
    "ඊළඟ වර්ෂය",
  "All months":
    "සියලු මාස",
  "Select class":
    "පන්තිය තෝරන්න",
  "Select an enrolled class to record payment.":
    "ගෙවීම සටහන් කිරීමට ඇතුළත් වූ පන්තියක් තෝරන්න.",
  "Amount needed":
    "අවශ්‍ය මුදල",
  "Overdue":
    "කල් ඉකුත් වූ",
  "Late payment":
    "ප්‍රමාද ගෙවීම",
  "Months needing an amount":
    "මුදලක් අවශ්‍ය මාස",
  "Already paid":
    "දැනටමත් ගෙවා ඇත",
  "Remaining balance":
    "ඉතිරි ශේෂය",
  "Paying now":
    "දැන් ගෙවන මුදල",
  "Make payment":
    "ගෙවීම කරන්න",
  "Full monthly fee":
    "සම්පූර්ණ මාසික ගාස්තුව",
  "Set monthly fee":
    "මාසික ගාස්තුව සකසන්න",
  "Save monthly fee":
    "මාසික ගාස්තුව සුරකින්න",
  "Previous unpaid months":
    "පෙර නොගෙවූ මාස",
  "Hide history":
    "ඉතිහාසය සඟවන්න",
  "Unpaid students":
    "නොගෙවූ සිසුන්",
  "No unpaid students for this month.":
    "මෙම මාසය සඳහා නොගෙවූ සිසුන් නොමැත.",
  "This month is outside the enrollment period.":
    "මෙම මාසය ඇතුළත් වීමේ කාලයෙන් පිටත ය.",
  "Enter the full monthly fee.":
    "සම්පූර්ණ මාසික ගාස්තුව ඇතුළත් කරන්න.",
  "Monthly fee changed. Refresh before paying.":
    "මාසික ගාස්තුව වෙනස් වී ඇත. ගෙවීමට පෙර නැවුම් කරන්න.",
  "Enter the full monthly fee when recording payment. It will be saved for this student and class.":
    "ගෙවීම සටහන් කරන විට සම්පූර්ණ මාසික ගාස්තුව ඇතුළත් කරන්න. එය මෙම සිසුවා සහ පන්තිය සඳහා සුරැකේ.",
  "This fee will be reused for this student and class from the selected month.":
    "තෝරාගත් මාසයේ සිට මෙම සිසුවා සහ පන්තිය සඳහා මෙම ගාස්තුව නැවත භාවිත වේ.",
  "Changes to an established class fee take effect next month.":
    "ස්ථාපිත පන්ති ගාස්තුවක වෙනස්කම් ඊළඟ මාසයේ සිට ක්‍රියාත්මක වේ.",
  "Loading payment status…":
    "ගෙවීම් තත්ත්වය පූරණය වෙමින්…",
  "Payment status unavailable. Attendance is recorded.":
    "ගෙවීම් තත්ත්වය ලබා ගත නොහැක. පැමිණීම සටහන් කර ඇත.",
  "Class payment status":
    "පන්ති ගෙවීම් තත්ත්වය",
  "Choose time":
    "වේලාව තෝරන්න",
  "Automatic monthly fee":
    "ස්වයංක්‍රීය මාසික ගාස්තුව",
  "Initial student monthly fee":
    "සිසුවාගේ ආරම්භක මාසික ගාස්තුව",
  "Class default fee":
    "පන්තියේ පෙරනිමි ගාස්තුව",
  "rate":
    "අනුපාතය",
};

// Fee offers
const feeOffers: Part = {
  "Monthly fee offer":
    "මාසික ගාස්තු දීමනාව",
  "Half-fee offer":
    "අඩ ගාස්තු දීමනාව",
  "Free month":
    "නොමිලේ මාසය",
  "This offer applies only to this student, class and month.":
    "මෙම දීමනාව අදාළ වන්නේ මෙම සිසුවා, පන්තිය සහ මාසය සඳහා පමණි.",
  "Fee after offer":
    "දීමනාවෙන් පසු ගාස්තුව",
  "Apply offer":
    "දීමනාව යොදන්න",
  "Fee changes apply from next month.":
    "ගාස්තු වෙනස්කම් ඊළඟ මාසයේ සිට අදාළ වේ.",
  "Current and paid months keep their original fee.":
    "වත්මන් සහ ගෙවූ මාසවල මුල් ගාස්තුව නොවෙනස්ව පවතී.",
  "Payment details (optional)":
    "ගෙවීම් විස්තර (විකල්ප)",
  "An offer cannot reduce the fee below money already collected.":
    "දීමනාවකින් ගාස්තුව දැනටමත් එකතු කළ මුදලට වඩා අඩු කළ නොහැක.",
  "An existing offer cannot be reduced.":
    "පවතින දීමනාවක් අඩු කළ නොහැක.",
  "This charge is cancelled.":
    "මෙම අය කිරීම අවලංගු කර ඇත.",
  "offer":
    "දීමනාව",
};

// Notifications, audit, shortcuts and discounts
const notifications: Part = {
  "Notifications":
    "දැනුම්දීම්",
  "No notifications":
    "දැනුම්දීම් නොමැත",
  "Account menu":
    "ගිණුම් මෙනුව",
  "Dismiss notification":
    "දැනුම්දීම ඉවත් කරන්න",
  "Changed by":
    "වෙනස් කළේ",
  "Keyboard Shortcuts":
    "යතුරුපුවරු කෙටිමං",
  "Discount (%)":
    "වට්ටම (%)",
  "Discount amount":
    "වට්ටම් මුදල",
  "Apply discount":
    "වට්ටම යොදන්න",
};

// Academics
const academics: Part = {
  "Academics":
    "අධ්‍යයන",
  "Exams & marks":
    "විභාග සහ ලකුණු",
  "Statistics & reports":
    "සංඛ්‍යාලේඛන සහ වාර්තා",
  "Create exam":
    "විභාගයක් සාදන්න",
  "Edit exam":
    "විභාගය සංස්කරණය කරන්න",
  "Exam title":
    "විභාගයේ මාතෘකාව",
  "Exam date":
    "විභාග දිනය",
  "Academic year":
    "අධ්‍යයන වර්ෂය",
  "Maximum marks":
    "උපරිම ලකුණු",
  "Save exam":
    "විභාගය සුරකින්න",
  "Exam":
    "විභාගය",
  "Search exams":
    "විභාග සොයන්න",
  "Show archived":
    "සංරක්ෂිත ඒවා පෙන්වන්න",
  "Archived":
    "සංරක්ෂිත",
  "Archive":
    "සංරක්ෂණය කරන්න",
  "Archive this exam? Results will be retained.":
    "මෙම විභාගය සංරක්ෂණය කරන්නද? ප්‍රතිඵල රඳවා තබා ගනු ඇත.",
  "View marks":
    "ලකුණු බලන්න",
  "Marks":
    "ලකුණු",
  "Result status":
    "ප්‍රතිඵල තත්ත්වය",
  "scored":
    "ලකුණු ලබා ඇත",
  "absent":
    "නොපැමිණි",
  "exempt":
    "නිදහස් කර ඇත",
  "not_entered":
    "ඇතුළත් කර නැත",
  "draft":
    "කෙටුම්පත",
  "published":
    "ප්‍රකාශිත",
  "Back to exams":
    "විභාග වෙත ආපසු",
  "Discard unsaved changes?":
    "නොසුරැකි වෙනස්කම් ඉවත ලන්නද?",
  "Correction reason":
    "නිවැරදි කිරීමේ හේතුව",
  "Save marks":
    "ලකුණු සුරකින්න",
  "Publish results":
    "ප්‍රතිඵල ප්‍රකාශ කරන්න",
  "Add late-enrolled student":
    "පසුව ඇතුළත් වූ සිසුවෙකු එක් කරන්න",
  "Add to roster":
    "නාම ලේඛනයට එක් කරන්න",
  "Create an exam to capture its class roster and enter results.":
    "පන්තියේ නාම ලේඛනය ලබා ගෙන ප්‍රතිඵල ඇතුළත් කිරීමට විභාගයක් සාදන්න.",
  "More filters":
    "තවත් පෙරහන්",
  "Mean":
    "මධ්‍යන්‍යය",
  "Median":
    "මධ්‍යස්ථය",
  "Percentage":
    "ප්‍රතිශතය",
  "Percentage trend":
    "ප්‍රතිශත ප්‍රවණතාව",
  "Published results":
    "ප්‍රකාශිත ප්‍රතිඵල",
  "Report template":
    "වාර්තා අච්චුව",
  "Student progress":
    "සිසු ප්‍රගතිය",
  "Class exam results":
    "පන්ති විභාග ප්‍රතිඵල",
  "Subject / teacher summary":
    "විෂය / ගුරු සාරාංශය",
  "Print / PDF":
    "මුද්‍රණය / PDF",
  "Export CSV":
    "CSV අපනයනය කරන්න",
  "Score distribution":
    "ලකුණු ව්‍යාප්තිය",
  "No published results match these filters.":
    "මෙම පෙරහන්වලට ගැළපෙන ප්‍රකාශිත ප්‍රතිඵල නොමැත.",
  "Progress":
    "ප්‍රගතිය",
  "Arithmetic mean of scored percentages. Absent, exempt and missing results are excluded. Different exams are not equivalent assessments.":
    "ලකුණු ලැබූ ප්‍රතිශතවල අංක ගණිත මධ්‍යන්‍යය. නොපැමිණි, නිදහස් කළ සහ නොමැති ප්‍රතිඵල ඇතුළත් නොවේ. විවිධ විභාග සමාන ඇගයීම් නොවේ.",
  "Use up to two decimal places.":
    "දශම ස්ථාන දෙකක් දක්වා භාවිත කරන්න.",
  "Exams":
    "විභාග",
  "Missing marks in draft exams":
    "කෙටුම්පත් විභාගවල නොමැති ලකුණු",
  "Scan a card or choose a student to collect a monthly payment.":
    "මාසික ගෙවීමක් ලබා ගැනීමට කාඩ්පතක් ස්කෑන් කරන්න, නැතහොත් සිසුවෙකු තෝරන්න.",
  "Choose class and month, then record payment.":
    "පන්තිය සහ මාසය තෝරා, පසුව ගෙවීම සටහන් කරන්න.",
};

// Overview
const overview: Part = {
  "Today's classes":
    "අද පන්ති",
  "View classes":
    "පන්ති බලන්න",
  "No classes scheduled today.":
    "අද සඳහා පන්ති සැලසුම් කර නැත.",
  "Your next action":
    "ඔබගේ ඊළඟ ක්‍රියාව",
  "Student directory":
    "සිසු නාමාවලිය",
  "Find a student and open their profile.":
    "සිසුවෙකු සොයා එම සිසුවාගේ පැතිකඩ විවෘත කරන්න.",
  "Collect a payment":
    "ගෙවීමක් ලබා ගන්න",
  "Choose a student, class and month.":
    "සිසුවෙකු, පන්තියක් සහ මාසයක් තෝරන්න.",
  "Record results and explore progress.":
    "ප්‍රතිඵල සටහන් කර ප්‍රගතිය ගවේෂණය කරන්න.",
};

// Paging, halls, class type, photos, qualifications, security PIN, receipt design and receipt look-up
const paging: Part = {
  "Pagination":
    "පිටු අංකනය",
  "Per page":
    "පිටුවකට",
  "Page":
    "පිටුව",
  "Halls":
    "ශාලා",
  "Hall":
    "ශාලාව",
  "Add hall":
    "ශාලාවක් එක් කරන්න",
  "Edit hall":
    "ශාලාව සංස්කරණය කරන්න",
  "Hall name":
    "ශාලාවේ නම",
  "Main hall":
    "ප්‍රධාන ශාලාව",
  "Save hall":
    "ශාලාව සුරකින්න",
  "Class type":
    "පන්ති වර්ගය",
  "Physical":
    "භෞතික",
  "Online":
    "මාර්ගගත",
  "Meeting link":
    "රැස්වීම් සබැඳිය",
  "Default hall":
    "පෙරනිමි ශාලාව",
  "Unassigned":
    "පවරා නැත",
  "Unassigned — room conflicts cannot be checked":
    "පවරා නැත — කාමර ගැටුම් පරීක්ෂා කළ නොහැක",
  "Profile photo":
    "පැතිකඩ ඡායාරූපය",
  "Choose photo":
    "ඡායාරූපය තෝරන්න",
  "Change photo":
    "ඡායාරූපය වෙනස් කරන්න",
  "Remove photo":
    "ඡායාරූපය ඉවත් කරන්න",
  "JPEG, PNG or WebP · maximum 5 MB":
    "JPEG, PNG හෝ WebP · උපරිම 5 MB",
  "Qualifications":
    "සුදුසුකම්",
  "Qualification title":
    "සුදුසුකමේ නම",
  "Awarding institution":
    "පිරිනැමූ ආයතනය",
  "Completion year":
    "සම්පූර්ණ කළ වර්ෂය",
  "PDF proof":
    "PDF සාක්ෂිය",
  "Open PDF":
    "PDF විවෘත කරන්න",
  "Remove proof":
    "සාක්ෂිය ඉවත් කරන්න",
  "Remove qualification":
    "සුදුසුකම ඉවත් කරන්න",
  "Add qualification":
    "සුදුසුකමක් එක් කරන්න",
  "Up to five PDFs · maximum 10 MB each":
    "PDF පහක් දක්වා · එකක් උපරිම 10 MB",
  "Security":
    "ආරක්ෂාව",
  "Attendance PIN":
    "පැමිණීම් PIN අංකය",
  "Six-digit PIN":
    "ඉලක්කම් හයේ PIN අංකය",
  "Confirm PIN":
    "PIN අංකය තහවුරු කරන්න",
  "Save PIN":
    "PIN අංකය සුරකින්න",
  "Attendance PIN saved.":
    "පැමිණීම් PIN අංකය සුරකින ලදී.",
  "Attendance PIN is configured.":
    "පැමිණීම් PIN අංකය සකසා ඇත.",
  "Set a PIN before entering or scanning keyboard card codes.":
    "යතුරුපුවරු කාඩ්පත් කේත ඇතුළත් කිරීමට හෝ ස්කෑන් කිරීමට පෙර PIN අංකයක් සකසන්න.",
  "Receipt design":
    "රිසිට්පත් සැලසුම",
  "Receipt logo":
    "රිසිට්පත් ලාංඡනය",
  "Receipt footer":
    "රිසිට්පත් පාදකය",
  "Receipt preview":
    "රිසිට්පත් පෙරදසුන",
  "Paper format":
    "කඩදාසි ආකෘතිය",
  "Registration identifier":
    "ලියාපදිංචි හැඳුනුම් අංකය",
  "Receipt lookup":
    "රිසිට්පත් සෙවීම",
  "Receipt number or QR code":
    "රිසිට්පත් අංකය හෝ QR කේතය",
  "Find receipt":
    "රිසිට්පත සොයන්න",
  "Receipt QR code":
    "රිසිට්පත් QR කේතය",
};

// Notices
const notices: Part = {
  "Please check":
    "කරුණාකර පරීක්ෂා කරන්න",
  "Notification":
    "දැනුම්දීම",
};

// Window controls
const windowControls: Part = {
  "Window controls":
    "කවුළු පාලන",
  "Minimize window":
    "කවුළුව කුඩා කරන්න",
  "Maximize window":
    "කවුළුව විශාල කරන්න",
  "Restore window":
    "කවුළුව ප්‍රතිසාධනය කරන්න",
  "Close window":
    "කවුළුව වසන්න",
};

// Updates and enabling attendance
const updatesAndAttendance: Part = {
  "Update now":
    "දැන් යාවත්කාලීන කරන්න",
  "Downloading update…":
    "යාවත්කාලීනය බාගත වෙමින්…",
  "Advanced settings":
    "උසස් සැකසීම්",
  "Enabling attendance…":
    "පැමිණීම සක්‍රිය කරමින්…",
  "Unable to enable attendance. Complete the class setup and try again.":
    "පැමිණීම සක්‍රිය කළ නොහැක. පන්ති සැකසුම සම්පූර්ණ කර නැවත උත්සාහ කරන්න.",
  "Complete the class setup and assign an active instructor before enabling attendance.":
    "පැමිණීම සක්‍රිය කිරීමට පෙර පන්ති සැකසුම සම්පූර්ණ කර සක්‍රිය ගුරුවරයෙකු පවරන්න.",
  "Automatic installation is unavailable in this build. Install a publisher release configured with the update-signing public key, then try again.":
    "මෙම නිකුතුවේ ස්වයංක්‍රීය ස්ථාපනය ලබා ගත නොහැක. යාවත්කාලීන අත්සන් කිරීමේ පොදු යතුර සමඟ සකසා ඇති ප්‍රකාශක නිකුතුවක් ස්ථාපනය කර, නැවත උත්සාහ කරන්න.",
};

// Lock screen, security PIN and first-login setup
const lockScreen: Part = {
  "Lock workspace":
    "වැඩබිම අගුළු දමන්න",
  "Unlock workspace":
    "වැඩබිම අගුළු හරින්න",
  "Security PIN":
    "ආරක්ෂක PIN අංකය",
  "Reset security PIN":
    "ආරක්ෂක PIN අංකය යළි සකසන්න",
  "Set up security PIN":
    "ආරක්ෂක PIN අංකය සකසන්න",
  "One six-digit PIN for workspace unlocking and manual attendance. Only the owner can set or reset it.":
    "වැඩබිම අගුළු හැරීමට සහ අතින් පැමිණීම සටහන් කිරීමට එක් ඉලක්කම් හයේ PIN අංකයක්. එය සැකසීමට හෝ යළි සැකසීමට හැක්කේ හිමිකරුට පමණි.",
  "Your workspace is locked.":
    "ඔබගේ වැඩබිම අගුළු දමා ඇත.",
  "A quick setup, just once.":
    "එක් වරක් පමණක් කරන ඉක්මන් සැකසුමක්.",
  "Your institute records are hidden. Enter the same PIN you use for manual attendance to continue.":
    "ඔබගේ ආයතන ලේඛන සඟවා ඇත. ඉදිරියට යාමට, අතින් පැමිණීම සටහන් කිරීමට භාවිත කරන PIN අංකයම ඇතුළත් කරන්න.",
  "Add your contact and institute details. You can update them later in Settings and My profile.":
    "ඔබගේ සම්බන්ධතා සහ ආයතන විස්තර එක් කරන්න. ඔබට ඒවා පසුව සැකසීම් සහ මගේ පැතිකඩ තුළ යාවත්කාලීන කළ හැක.",
  "Welcome back, {name}":
    "නැවත සාදරයෙන් පිළිගනිමු, {name}",
  "Back to unlock":
    "අගුළු හැරීමට ආපසු",
  "Enter your six-digit security PIN":
    "ඔබගේ ඉලක්කම් හයේ ආරක්ෂක PIN අංකය ඇතුළත් කරන්න",
  "Delete last digit":
    "අවසන් ඉලක්කම මකන්න",
  "Unlocking…":
    "අගුළු හරිමින්…",
  "Type your PIN and press Enter, or use the keypad.":
    "ඔබගේ PIN අංකය ටයිප් කර Enter ඔබන්න, නැතහොත් අංක පුවරුව භාවිත කරන්න.",
  "Forgot PIN?":
    "PIN අංකය අමතක වුණාද?",
  "Ask the owner to reset the PIN. You can sign out to let them sign in.":
    "PIN අංකය යළි සකසන ලෙස හිමිකරුගෙන් ඉල්ලන්න. හිමිකරුට පුරනය වීමට ඉඩ දීම සඳහා ඔබට වරා යා හැක.",
  "Let’s set up your workspace":
    "ඔබගේ වැඩබිම සකසමු",
  "These details are requested only once for this account on this installation.":
    "මෙම විස්තර මෙම ස්ථාපනයේ මෙම ගිණුම සඳහා එක් වරක් පමණක් ඉල්ලනු ලැබේ.",
  "Contact number":
    "සම්බන්ධතා අංකය",
  "Business type":
    "ව්‍යාපාර වර්ගය",
  "Full address":
    "සම්පූර්ණ ලිපිනය",
  "Save and continue":
    "සුරකා ඉදිරියට යන්න",
  "Ask the owner to set up the security PIN before locking the workspace.":
    "වැඩබිම අගුළු දැමීමට පෙර ආරක්ෂක PIN අංකය සකසන ලෙස හිමිකරුගෙන් ඉල්ලන්න.",
  "Too many PIN attempts. Try again in five minutes.":
    "PIN උත්සාහයන් වැඩියි. මිනිත්තු පහකින් නැවත උත්සාහ කරන්න.",
  "Incorrect PIN. Please try again.":
    "PIN අංකය වැරදියි. කරුණාකර නැවත උත්සාහ කරන්න.",
  "First-login setup":
    "පළමු පිවිසුම් සැකසුම",
  "Lock":
    "අගුළු දමන්න",
};

// Receipt document and receipt designer
const receipts: Part = {
  "Receipt no.":
    "රිසිට්පත් අංකය",
  "Received from":
    "ගෙවූ තැනැත්තා",
  "Payment":
    "ගෙවීම",
  "Amount":
    "මුදල",
  "Discount":
    "වට්ටම",
  "Fee due":
    "ගෙවිය යුතු ගාස්තුව",
  "Paid before":
    "පෙර ගෙවූ මුදල",
  "Balance remaining":
    "ඉතිරි ශේෂය",
  "Scan to verify":
    "සත්‍යාපනයට ස්කෑන් කරන්න",
  "Scan this code in Quillstead to confirm the receipt matches the institute’s records.":
    "රිසිට්පත ආයතනයේ ලේඛනවලට ගැළපෙන බව තහවුරු කිරීමට මෙම කේතය Quillstead තුළ ස්කෑන් කරන්න.",
  "Authorised signature":
    "බලයලත් අත්සන",
  "Registration no.":
    "ලියාපදිංචි අංකය",
  "VOID":
    "බල රහිතයි",
  "Not valid as proof of payment":
    "ගෙවීමේ සාක්ෂියක් ලෙස වලංගු නොවේ",
  "Cashier":
    "මුදල් අයකැමි",
  "Receipts":
    "රිසිට්පත්",
  "Payments":
    "ගෙවීම්",
  "Design the receipts you print for students. A4 pages carry full details and a QR code that proves the receipt is genuine; 80 mm rolls suit thermal printers at the front desk.":
    "ඔබ සිසුන් සඳහා මුද්‍රණය කරන රිසිට්පත් සැලසුම් කරන්න. A4 පිටුවල සම්පූර්ණ විස්තර සහ රිසිට්පත සත්‍ය බව සනාථ කරන QR කේතයක් ඇත; 80 mm රෝල් ඉදිරිපස කවුළුවේ තාප මුද්‍රණ යන්ත්‍ර සඳහා සුදුසුය.",
  "A4 page":
    "A4 පිටුව",
  "80 mm roll":
    "80 mm රෝලය",
  "Office printers. Full details and a verification QR.":
    "කාර්යාල මුද්‍රණ යන්ත්‍ර. සම්පූර්ණ විස්තර සහ සත්‍යාපන QR කේතයක්.",
  "Thermal receipt printers at the front desk. Prints in black.":
    "ඉදිරිපස කවුළුවේ තාප රිසිට්පත් මුද්‍රණ යන්ත්‍ර. කළු පැහැයෙන් මුද්‍රණය වේ.",
  "Institute details":
    "ආයතන විස්තර",
  "Printed on both formats.":
    "ආකෘති දෙකෙහිම මුද්‍රණය වේ.",
  "Leave empty if you don’t print one.":
    "ඔබ එය මුද්‍රණය නොකරන්නේ නම් හිස්ව තබන්න.",
  "Printing":
    "මුද්‍රණය",
  "Print on":
    "මුද්‍රණය කරන්නේ",
  "The format the Print receipt button opens with. You can switch before printing.":
    "රිසිට්පත මුද්‍රණය කරන්න බොත්තම විවෘත වන ආකෘතිය. මුද්‍රණයට පෙර ඔබට එය මාරු කළ හැක.",
  "Accent colour":
    "අවධාරණ වර්ණය",
  "Navy":
    "නාවික නිල්",
  "Plum":
    "පලම් දම්",
  "Ember":
    "ගිනි රතු",
  "Graphite":
    "ග්‍රැෆයිට් අළු",
  "Title":
    "මාතෘකාව",
  "Verification QR code":
    "සත්‍යාපන QR කේතය",
  "Signature line":
    "අත්සන් රේඛාව",
  "Notes":
    "සටහන්",
  "Terms or refund policy, printed above the footer.":
    "කොන්දේසි හෝ මුදල් ආපසු ගෙවීමේ ප්‍රතිපත්තිය, පාදකයට ඉහළින් මුද්‍රණය වේ.",
  "Thermal printers print in black only, so the accent colour isn’t used here.":
    "තාප මුද්‍රණ යන්ත්‍ර කළු පැහැයෙන් පමණක් මුද්‍රණය කරන බැවින් අවධාරණ වර්ණය මෙහි භාවිත නොවේ.",
  "Logo":
    "ලාංඡනය",
  "Cashier name":
    "මුදල් අයකැමිගේ නම",
  "Save design":
    "සැලසුම සුරකින්න",
  "Discard changes":
    "වෙනස්කම් ඉවත ලන්න",
  "Sample data. Printed receipts use the real student and payment.":
    "නියැදි දත්ත. මුද්‍රිත රිසිට්පත් සැබෑ සිසුවා සහ ගෙවීම භාවිත කරයි.",
  "Receipt design saved.":
    "රිසිට්පත් සැලසුම සුරකින ලදී.",
};

// Sign-in, sign-up, Google, first-login and lock screens
const accessScreens: Part = {
  "Create account":
    "ගිණුම සාදන්න",
  "Institute":
    "ආයතනය",
  "Show password":
    "මුරපදය පෙන්වන්න",
  "Too many attempts. Try again in 30 seconds.":
    "උත්සාහයන් වැඩියි. තත්පර 30කින් නැවත උත්සාහ කරන්න.",
  "Offline master password":
    "නොබැඳි ප්‍රධාන මුරපදය",
  "Set up your institute":
    "ඔබේ ආයතනය සකසන්න",
  "Choose an offline password so you can also sign in without internet.":
    "අන්තර්ජාලය නොමැතිව ද පුරනය විය හැකි වන සේ නොබැඳි මුරපදයක් තෝරන්න.",
  "Complete setup":
    "සැකසීම සම්පූර්ණ කරන්න",
  "Choose a new Quillstead password. Your records will stay on this computer.":
    "නව Quillstead මුරපදයක් තෝරන්න. ඔබේ ලේඛන මෙම පරිගණකයේම පවතිනු ඇත.",
  "Google sign-in is already running.":
    "Google පුරනය දැනටමත් ක්‍රියාත්මක වේ.",
  "Google setup expired. Sign in again.":
    "Google සැකසීම කල් ඉකුත් විය. නැවත පුරනය වන්න.",
  "Sign in with Google again before completing setup.":
    "සැකසීම සම්පූර්ණ කිරීමට පෙර නැවත Google සමඟ පුරනය වන්න.",
  "Google sign-in timed out. Please try again.":
    "Google පුරනය සඳහා වූ කාලය ඉකුත් විය. කරුණාකර නැවත උත්සාහ කරන්න.",
  "Initial setup is already complete. Edit your details in Settings or My profile.":
    "මූලික සැකසීම දැනටමත් සම්පූර්ණයි. ඔබේ විස්තර සැකසීම් හෝ මගේ පැතිකඩ තුළ සංස්කරණය කරන්න.",
  "Choose a valid country.":
    "වලංගු රටක් තෝරන්න.",
  "The current account password is incorrect.":
    "වත්මන් ගිණුමේ මුරපදය වැරදියි.",
  "Too many password attempts. Wait five minutes before retrying.":
    "මුරපද උත්සාහයන් වැඩියි. නැවත උත්සාහ කිරීමට පෙර මිනිත්තු පහක් රැඳී සිටින්න.",
  "Enter and confirm a six-digit PIN.":
    "ඉලක්කම් හයක PIN අංකයක් ඇතුළත් කර තහවුරු කරන්න.",
  "Your institute account is ready. Welcome, {name}.":
    "ඔබේ ආයතන ගිණුම සූදානම්. සාදරයෙන් පිළිගනිමු, {name}.",
  "Loading workspace records…":
    "වැඩබිමේ ලේඛන පූරණය වෙමින්…",
  "Data from the earlier edition of Ulvara Institute was copied safely. Use this app for new records; the original database is unchanged.":
    "Ulvara Institute හි පෙර සංස්කරණයේ දත්ත ආරක්ෂිතව පිටපත් කරන ලදී. නව ලේඛන සඳහා මෙම යෙදුම භාවිත කරන්න; මුල් දත්ත ගබඩාව වෙනස් කර නැත.",
  "Changes an earlier run left beside the database did not fit the file there (was a backup put in its place?), so they were not applied. They are kept in {file}.":
    "පෙර ධාවනයකදී දත්ත ගබඩාව අසල ඉතිරි වූ වෙනස්කම් එහි ඇති ගොනුවට නොගැළපුණි (එහි ස්ථානයට උපස්ථයක් තැබුවාද?), එබැවින් ඒවා යොදා නොගැනිණි. ඒවා {file} හි තබා ඇත.",
  "Save":
    "සුරකින්න",
  "Selected class subject will be assigned to this teacher.":
    "තෝරාගත් පන්තියේ විෂය මෙම ගුරුවරයාට පැවරේ.",
  "This record is saved separately and remains available if you cancel the original form.":
    "මෙම ලේඛනය වෙනම සුරැකෙන අතර මුල් පෝරමය අවලංගු කළත් භාවිතයට ඉතිරි වේ.",
  "Settings":
    "සැකසීම්",
  "Search":
    "සොයන්න",
};

// Students, teachers, photos and attachments
const peopleScreens: Part = {
  "Unable to save. Check the entered details and try again.":
    "සුරැකිය නොහැක. ඇතුළත් කළ විස්තර පරීක්ෂා කර නැවත උත්සාහ කරන්න.",
  "Choose a PDF document.":
    "PDF ලේඛනයක් තෝරන්න.",
  "Choose a JPEG, PNG or WebP image.":
    "JPEG, PNG හෝ WebP රූපයක් තෝරන්න.",
  "PDFs must be at most 10 MB.":
    "PDF ගොනු උපරිම 10 MB විය යුතුය.",
  "Images must be at most 5 MB.":
    "රූප උපරිම 5 MB විය යුතුය.",
  "Unable to read file.":
    "ගොනුව කියවිය නොහැක.",
  "Invalid or encrypted PDF.":
    "වලංගු නොවන හෝ සංකේතනය කළ PDF ගොනුවකි.",
  "The document could not be checked in time. Try again.":
    "ලේඛනය නියමිත කාලය තුළ පරීක්ෂා කළ නොහැකි විය. නැවත උත්සාහ කරන්න.",
  "The image could not be checked in time. Try again.":
    "රූපය නියමිත කාලය තුළ පරීක්ෂා කළ නොහැකි විය. නැවත උත්සාහ කරන්න.",
  "The file checker could not be started, so the file was not accepted.":
    "ගොනු පරීක්ෂකය ආරම්භ කළ නොහැකි වූ බැවින් ගොනුව පිළිගත්තේ නැත.",
  "Choose an unencrypted PDF with pages.":
    "පිටු සහිත, සංකේතනය නොකළ PDF ගොනුවක් තෝරන්න.",
  "Animated images are unsupported.":
    "සජීවිකරණ රූප සඳහා සහාය නොදක්වයි.",
  "Image exceeds 20 megapixels.":
    "රූපය මෙගාපික්සල 20 ඉක්මවයි.",
  "Attachment exceeds the allowed size.":
    "ඇමුණුම අවසර ලත් ප්‍රමාණය ඉක්මවයි.",
  "Invalid attachment data.":
    "ඇමුණුම් දත්ත වලංගු නොවේ.",
  "Proof does not belong to this teacher.":
    "මෙම සාක්ෂිය මෙම ගුරුවරයාට අයත් නොවේ.",
  "Invalid completion year.":
    "සම්පූර්ණ කළ වර්ෂය වලංගු නොවේ.",
  "Up to five qualifications are allowed.":
    "සුදුසුකම් පහක් දක්වා පමණක් අවසර ඇත.",
};

// Subjects, halls, classes, timetables and enrolments
const teachingScreens: Part = {
  "Currency":
    "මුදල් ඒකකය",
  "Enter an HTTPS meeting link.":
    "HTTPS රැස්වීම් සබැඳියක් ඇතුළත් කරන්න.",
  "Select an active hall.":
    "සක්‍රිය ශාලාවක් තෝරන්න.",
};

// Attendance desk, camera and student card
const attendanceScreens: Part = {
  "Already checked in: {name}":
    "දැනටමත් පැමිණීම සටහන් කර ඇත: {name}",
  "Checked in: {name}":
    "පැමිණීම සටහන් කරන ලදී: {name}",
  "Attendance QR code":
    "පැමිණීම් QR කේතය",
  "Ask the owner to configure an attendance PIN.":
    "පැමිණීම් PIN අංකයක් සකසන ලෙස හිමිකරුගෙන් ඉල්ලන්න.",
  "Too many attempts. Wait five minutes before retrying.":
    "උත්සාහයන් වැඩියි. නැවත උත්සාහ කිරීමට පෙර මිනිත්තු පහක් රැඳී සිටින්න.",
  "The attendance PIN is incorrect.":
    "පැමිණීම් PIN අංකය වැරදියි.",
  "A captured frame is required.":
    "කැමරාවෙන් ගත් රූපරාමුවක් අවශ්‍යයි.",
  "Camera frame is too large.":
    "කැමරා රූපරාමුව ඉතා විශාලයි.",
  "Invalid camera frame.":
    "වලංගු නොවන කැමරා රූපරාමුවකි.",
  "Invalid frame.":
    "වලංගු නොවන රූපරාමුවකි.",
  "Camera frame exceeds two megapixels.":
    "කැමරා රූපරාමුව මෙගාපික්සල දෙක ඉක්මවයි.",
  "Frame exceeds decoding limits.":
    "රූපරාමුව විකේතන සීමා ඉක්මවයි.",
  "Cannot decode frame.":
    "රූපරාමුව විකේතනය කළ නොහැක.",
  "No readable QR or barcode in the frame.":
    "රූපරාමුවේ කියවිය හැකි QR හෝ තීරු කේතයක් නැත.",
  "Invalid class time.":
    "වලංගු නොවන පන්ති වේලාවකි.",
  "This occurrence falls in a daylight-saving clock gap.":
    "මෙම සැසිය දිවා ආලෝක ඉතිරිකිරීමේ ඔරලෝසු පරතරයකට වැටේ.",
  "Card code is required.":
    "කාඩ්පත් කේතය අවශ්‍යයි.",
  "Card code must be at most 128 characters.":
    "කාඩ්පත් කේතය අක්ෂර 128කට වඩා වැඩි නොවිය යුතුය.",
};

// Fee desk, payment dialog, fee history and audit
const feeScreens: Part = {
  "The connection was lost. The payment may have been recorded: the billing has been read again, check it before paying again.":
    "සම්බන්ධතාවය නැති විය. ගෙවීම සටහන් වී තිබිය හැක: බිල්පත් තොරතුරු නැවත කියවා ඇත, නැවත ගෙවීමට පෙර එය පරීක්ෂා කරන්න.",
};

// Receipt document, designer and look-up
const receiptScreens: Part = {
};

// Exams, statistics, progress and academic report
const examScreens: Part = {
  "Teacher": "ගුරුවරයා",
  "Exam details": "විභාග විස්තර",
  "Marks entry": "ලකුණු ඇතුළත් කිරීම",
  "addExamStudent": "නාම ලේඛනයට සිසුවෙකු එක් කිරීම",
  "publishExam": "ප්‍රතිඵල ප්‍රකාශ කිරීම",
  "archiveExam": "විභාගය සංරක්ෂණය කිරීම",
};

// Overview, profile, settings, updates, shortcuts and guide
const workspaceScreens: Part = {
  "Account created": "ගිණුම සාදන ලදී",
  "Application updates": "යෙදුම් යාවත්කාලීන",
  "Check-ins today": "අද පැමිණීම් සටහන්",
  "Choose valid language, number, currency and time-zone formats.": "වලංගු භාෂා, අංක, මුදල් සහ වේලා කලාප ආකෘති තෝරන්න.",
  "Format preview": "ආකෘති පෙරදසුන",
  "Keep Quillstead up to date": "Quillstead යාවත්කාලීනව තබා ගන්න",
  "Preferred language": "කැමති භාෂාව",
  "Profile updated.": "පැතිකඩ යාවත්කාලීන කරන ලදී.",
  "Ready to check for updates.": "යාවත්කාලීන පරීක්ෂා කිරීමට සූදානම්.",
  "SOFTWARE UPDATES": "මෘදුකාංග යාවත්කාලීන",
  "Save your work before restarting. Back up your database and install the downloaded update now?": "නැවත ආරම්භ කිරීමට පෙර ඔබේ වැඩ සුරකින්න. දැන් ඔබේ දත්ත ගබඩාව උපස්ථ කර බාගත් යාවත්කාලීනය ස්ථාපනය කරන්නද?",
  "Update failed. Please try again.": "යාවත්කාලීනය අසාර්ථක විය. කරුණාකර නැවත උත්සාහ කරන්න.",
  "Updates are optional. Your offline records stay on this computer. A backup is created before installation.": "යාවත්කාලීන අත්‍යවශ්‍ය නොවේ. ඔබේ නොබැඳි වාර්තා මෙම පරිගණකයේම රැඳේ. ස්ථාපනයට පෙර උපස්ථයක් සාදනු ලැබේ.",
  "Cannot check updates. Check your connection and try again.": "යාවත්කාලීන පරීක්ෂා කළ නොහැක. ඔබේ සම්බන්ධතාවය පරීක්ෂා කර නැවත උත්සාහ කරන්න.",
  "Update failed. Check your connection or contact your administrator.": "යාවත්කාලීනය අසාර්ථක විය. ඔබේ සම්බන්ධතාවය පරීක්ෂා කරන්න හෝ ඔබේ පරිපාලක අමතන්න.",
  "Updates are not configured in this build.": "මෙම නිකුතුවේ යාවත්කාලීන සකසා නැත.",
  "Check for an available update first.": "පළමුව ලබා ගත හැකි යාවත්කාලීනයක් පරීක්ෂා කරන්න.",
  "Download an update first.": "පළමුව යාවත්කාලීනයක් බාගන්න.",
  "An update operation is already running.": "යාවත්කාලීන මෙහෙයුමක් දැනටමත් ක්‍රියාත්මකයි.",
  "Institute name is required.": "ආයතනයේ නම අවශ්‍යයි.",
};

export const si: Readonly<Record<string, string>> = Object.freeze(
  Object.assign(
    {},
    startUp,
    base,
    firstRunGuide,
    displayPreferences,
    updatesAndAccountErrors,
    records,
    recordErrors,
    pickers,
    fees,
    dues,
    feeOffers,
    notifications,
    academics,
    overview,
    paging,
    notices,
    windowControls,
    updatesAndAttendance,
    lockScreen,
    receipts,
    accessScreens,
    peopleScreens,
    teachingScreens,
    attendanceScreens,
    feeScreens,
    receiptScreens,
    examScreens,
    workspaceScreens,
  ) as Record<string, string>,
);
