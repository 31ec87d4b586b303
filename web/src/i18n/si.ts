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
    "ඔබගේ වාර්තා මෙම පරිගණකයේම පවතී.",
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

export const si: Readonly<Record<string, string>> = Object.freeze(
  Object.assign({}, startUp) as Record<string, string>,
);
