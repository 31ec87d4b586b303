// Tamil wordings of the page's texts, keyed by the exact English text.
// The table is assembled from parts in a fixed order; where a later part holds a key again,
// its wording is the one shown.
import type { TextKey } from './en';

type Part = Partial<Record<TextKey, string>>;

// Start-up, sign-in and Google sign-in
const startUp: Part = {
  "This device already has an account. Use Sign in to access it.":
    "இந்தச் சாதனத்தில் ஏற்கனவே ஒரு கணக்கு உள்ளது. அதை அணுக உள்நுழையவும்.",
  "This installation already has an account. Sign in with an account already saved on this computer.":
    "இந்த நிறுவலில் ஏற்கனவே ஒரு கணக்கு உள்ளது. இந்தக் கணினியில் ஏற்கனவே சேமிக்கப்பட்ட கணக்கின் மூலம் உள்நுழையவும்.",
  "Workspace ready":
    "பணியிடம் தயார்",
  "Ready for account access":
    "கணக்கு அணுகலுக்குத் தயார்",
  "Could not finish startup":
    "தொடக்கத்தை முடிக்க முடியவில்லை",
  "Checking your local session…":
    "உங்கள் உள்ளூர் அமர்வைச் சரிபார்க்கிறது…",
  "Loading institute settings and profile…":
    "நிறுவன அமைப்புகளும் சுயவிவரமும் ஏற்றப்படுகின்றன…",
  "Checking installation details…":
    "நிறுவல் விவரங்களைச் சரிபார்க்கிறது…",
  "Desktop edition":
    "டெஸ்க்டாப் பதிப்பு",
  "Welcome back.":
    "மீண்டும் வருக.",
  "Reset local password":
    "உள்ளூர் கடவுச்சொல்லை மீட்டமைக்கவும்",
  "Password recovery requires the Google account linked to this workspace, or the matching Gmail account for an unlinked owner.":
    "கடவுச்சொல் மீட்புக்கு இந்தப் பணியிடத்துடன் இணைக்கப்பட்ட Google கணக்கு, அல்லது இணைக்கப்படாத உரிமையாளருக்குப் பொருந்தும் Gmail கணக்கு தேவை.",
  "Sign in once on this computer. Reopen offline without signing in again, until you sign out.":
    "இந்தக் கணினியில் ஒருமுறை உள்நுழையவும். நீங்கள் வெளியேறும் வரை, மீண்டும் உள்நுழையாமலேயே ஆஃப்லைனில் மீண்டும் திறக்கலாம்.",
  "Works offline":
    "ஆஃப்லைனில் இயங்கும்",
  "Saved on this computer":
    "இந்தக் கணினியில் சேமிக்கப்படும்",
  "Language":
    "மொழி",
  "Account access":
    "கணக்கு அணுகல்",
  "Sign up":
    "பதிவு செய்யவும்",
  "GET STARTED":
    "தொடங்குங்கள்",
  "Your institute,":
    "உங்கள் நிறுவனம்,",
  "in good hands.":
    "நம்பகமான கைகளில்.",
  "English, Sinhala & Tamil":
    "ஆங்கிலம், சிங்களம், தமிழ்",
  "Your records stay on this computer.":
    "உங்கள் பதிவுகள் இந்தக் கணினியிலேயே இருக்கும்.",
  "Create institute account":
    "நிறுவனக் கணக்கை உருவாக்கவும்",
  "Full name":
    "முழுப் பெயர்",
  "Waiting for Google…":
    "Google-க்காகக் காத்திருக்கிறது…",
  "Complete sign-in in your browser, then return here. This request expires after two minutes.":
    "உங்கள் உலாவியில் உள்நுழைவை முடித்துவிட்டு இங்கே திரும்பவும். இந்தக் கோரிக்கை இரண்டு நிமிடங்களில் காலாவதியாகும்.",
  "Link your Google account":
    "உங்கள் Google கணக்கை இணைக்கவும்",
  "Enter this account’s existing local password to link Google securely. Future Google sign-ins will open your workspace directly.":
    "Google-ஐப் பாதுகாப்பாக இணைக்க இந்தக் கணக்கின் தற்போதைய உள்ளூர் கடவுச்சொல்லை உள்ளிடவும். இனி Google மூலம் உள்நுழையும்போது உங்கள் பணியிடம் நேரடியாகத் திறக்கும்.",
  "Existing local password":
    "தற்போதைய உள்ளூர் கடவுச்சொல்",
  "Confirm offline password":
    "ஆஃப்லைன் கடவுச்சொல்லை உறுதிப்படுத்தவும்",
  "Complete Google sign-in":
    "Google உள்நுழைவை முடிக்கவும்",
  "The portal did not forward the PKCE verifier. Restart the updated portal and try Google sign-in again.":
    "போர்டல் PKCE சரிபார்ப்பியை அனுப்பவில்லை. புதுப்பிக்கப்பட்ட போர்டலை மீண்டும் தொடங்கி, Google உள்நுழைவை மீண்டும் முயற்சிக்கவும்.",
  "Google could not verify this authorization code. Start Google sign-in again.":
    "இந்த அங்கீகாரக் குறியீட்டை Google-ஆல் சரிபார்க்க முடியவில்லை. Google உள்நுழைவை மீண்டும் தொடங்கவும்.",
  "Google authorization failed. Ask the portal administrator to check the Desktop OAuth client settings.":
    "Google அங்கீகாரம் தோல்வியடைந்தது. Desktop OAuth கிளையன்ட் அமைப்புகளைச் சரிபார்க்குமாறு போர்டல் நிர்வாகியிடம் கேட்கவும்.",
};

export const ta: Readonly<Record<string, string>> = Object.freeze(
  Object.assign({}, startUp) as Record<string, string>,
);
