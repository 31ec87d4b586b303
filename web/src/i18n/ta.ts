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
  "The page stopped unexpectedly and was loaded again. Anything not yet saved must be entered again.":
    "பக்கம் எதிர்பாராமல் நின்று மீண்டும் ஏற்றப்பட்டது. இன்னும் சேமிக்கப்படாதவற்றை மீண்டும் உள்ளிட வேண்டும்.",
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

// Record forms, appearance, sign-in fields, navigation, students, classes, check-in, profile, institute settings and cards
const base: Part = {
  "Form sections":
    "படிவப் பகுதிகள்",
  "Profile":
    "சுயவிவரம்",
  "Guardian":
    "பாதுகாவலர்",
  "Details":
    "விவரங்கள்",
  "Fees & notes":
    "கட்டணங்களும் குறிப்புகளும்",
  "Save without optional details?":
    "விருப்ப விவரங்கள் இல்லாமல் சேமிக்கவா?",
  "Required details are complete. These optional details can be added later:":
    "தேவையான விவரங்கள் முழுமையாக உள்ளன. இந்த விருப்ப விவரங்களைப் பின்னர் சேர்க்கலாம்:",
  "Keep editing":
    "தொடர்ந்து திருத்தவும்",
  "Save for now":
    "இப்போதைக்குச் சேமிக்கவும்",
  "Select at least one day with an end time after its start time.":
    "தொடக்க நேரத்திற்குப் பின் முடிவு நேரம் உள்ள குறைந்தது ஒரு நாளைத் தேர்ந்தெடுக்கவும்.",
  "System":
    "கணினி அமைப்பு",
  "Light":
    "ஒளி",
  "Dark":
    "இருள்",
  "Appearance":
    "தோற்றம்",
  "INSTITUTE OS · OFFLINE":
    "நிறுவன OS · ஆஃப்லைன்",
  "Sign in":
    "உள்நுழையவும்",
  "Forgot password?":
    "கடவுச்சொல் மறந்துவிட்டதா?",
  "Show":
    "காட்டவும்",
  "Hide":
    "மறைக்கவும்",
  "Continue with Google":
    "Google மூலம் தொடரவும்",
  "Sign up with Google":
    "Google மூலம் பதிவு செய்யவும்",
  "or continue with email":
    "அல்லது மின்னஞ்சல் மூலம் தொடரவும்",
  "or sign up with email":
    "அல்லது மின்னஞ்சல் மூலம் பதிவு செய்யவும்",
  "Email":
    "மின்னஞ்சல்",
  "Password":
    "கடவுச்சொல்",
  "Confirm password":
    "கடவுச்சொல்லை உறுதிப்படுத்தவும்",
  "WORKSPACE":
    "பணியிடம்",
  "Overview":
    "மேலோட்டம்",
  "Students":
    "மாணவர்கள்",
  "Classes":
    "வகுப்புகள்",
  "Attendance":
    "வருகைப் பதிவு",
  "My profile":
    "எனது சுயவிவரம்",
  "Back up":
    "காப்புப்பிரதி எடுக்கவும்",
  "Sign out":
    "வெளியேறவும்",
  "Students, classes, and attendance beautifully in sync on this computer.":
    "மாணவர்கள், வகுப்புகள், வருகைப் பதிவு அனைத்தும் இந்தக் கணினியில் அழகாக ஒத்திசைவில்.",
  "Open attendance":
    "வருகைப் பதிவைத் திறக்கவும்",
  "Add student":
    "மாணவரைச் சேர்க்கவும்",
  "Phone":
    "தொலைபேசி",
  "optional":
    "விருப்பத்தேர்வு",
  "All students":
    "அனைத்து மாணவர்களும்",
  "Name":
    "பெயர்",
  "Add class":
    "வகுப்பைச் சேர்க்கவும்",
  "Class name":
    "வகுப்பின் பெயர்",
  "Schedule":
    "அட்டவணை",
  "Enrol student":
    "மாணவருக்கு வகுப்புச் சேர்க்கை செய்யவும்",
  "Student":
    "மாணவர்",
  "Class":
    "வகுப்பு",
  "Enrol":
    "சேர்க்கை செய்யவும்",
  "Check in":
    "வருகையைக் குறிக்கவும்",
  "Date":
    "திகதி",
  "Card code":
    "அட்டைக் குறியீடு",
  "Record attendance":
    "வருகையைப் பதிவு செய்யவும்",
  "Check-ins":
    "வருகைப் பதிவுகள்",
  "Time":
    "நேரம்",
  "YOUR ACCOUNT":
    "உங்கள் கணக்கு",
  "Keep your account details and sign-in password up to date.":
    "உங்கள் கணக்கு விவரங்களையும் உள்நுழைவுக் கடவுச்சொல்லையும் புதுப்பித்த நிலையில் வைத்திருக்கவும்.",
  "Owner":
    "உரிமையாளர்",
  "Personal details":
    "தனிப்பட்ட விவரங்கள்",
  "Institute default":
    "நிறுவன இயல்புநிலை",
  "Save profile":
    "சுயவிவரத்தைச் சேமிக்கவும்",
  "Change password":
    "கடவுச்சொல்லை மாற்றவும்",
  "Current password":
    "தற்போதைய கடவுச்சொல்",
  "New password":
    "புதிய கடவுச்சொல்",
  "Confirm new password":
    "புதிய கடவுச்சொல்லை உறுதிப்படுத்தவும்",
  "Update password":
    "கடவுச்சொல்லைப் புதுப்பிக்கவும்",
  "OWNER SETTINGS":
    "உரிமையாளர் அமைப்புகள்",
  "Institute identity":
    "நிறுவன அடையாளம்",
  "These details identify your institute on cards and future reports.":
    "இந்த விவரங்கள் அட்டைகளிலும் எதிர்கால அறிக்கைகளிலும் உங்கள் நிறுவனத்தை அடையாளப்படுத்தும்.",
  "Institute name":
    "நிறுவனத்தின் பெயர்",
  "Contact phone":
    "தொடர்புத் தொலைபேசி",
  "Contact email":
    "தொடர்பு மின்னஞ்சல்",
  "Website":
    "இணையதளம்",
  "Location":
    "இருப்பிடம்",
  "Set the location printed on student cards and used by your team.":
    "மாணவர் அட்டைகளில் அச்சிடப்படும், உங்கள் குழு பயன்படுத்தும் இருப்பிடத்தை அமைக்கவும்.",
  "Country":
    "நாடு",
  "State / province":
    "மாநிலம் / மாகாணம்",
  "City":
    "நகரம்",
  "Postal code":
    "அஞ்சல் குறியீடு",
  "Language & formats":
    "மொழியும் வடிவங்களும்",
  "Default language":
    "இயல்பு மொழி",
  "Number format":
    "எண் வடிவம்",
  "Date format":
    "திகதி வடிவம்",
  "Time zone":
    "நேர மண்டலம்",
  "Appearance & branding":
    "தோற்றமும் அடையாள வடிவமைப்பும்",
  "System follows your Windows light or dark setting automatically.":
    "கணினி அமைப்பு உங்கள் Windows ஒளி அல்லது இருள் அமைப்பைத் தானாகப் பின்பற்றும்.",
  "Accent color":
    "முக்கிய நிறம்",
  "Violet":
    "ஊதா",
  "Teal":
    "நீலப்பச்சை",
  "Blue":
    "நீலம்",
  "Coral":
    "பவளம்",
  "Save institute settings":
    "நிறுவன அமைப்புகளைச் சேமிக்கவும்",
  "Student card":
    "மாணவர் அட்டை",
  "Print card":
    "அட்டையை அச்சிடவும்",
  "View card":
    "அட்டையைப் பார்க்கவும்",
  "Choose a student":
    "ஒரு மாணவரைத் தேர்ந்தெடுக்கவும்",
  "Choose a class":
    "ஒரு வகுப்பைத் தேர்ந்தெடுக்கவும்",
  "Password updated.":
    "கடவுச்சொல் புதுப்பிக்கப்பட்டது.",
  "Institute settings saved.":
    "நிறுவன அமைப்புகள் சேமிக்கப்பட்டன.",
  "Passwords do not match.":
    "கடவுச்சொற்கள் பொருந்தவில்லை.",
  "Owner / admin":
    "உரிமையாளர் / நிர்வாகி",
  "Staff":
    "பணியாளர்",
};

// First-run guide
const firstRunGuide: Part = {
  "Getting started":
    "தொடங்குதல்",
  "Replay workspace guide":
    "பணியிட வழிகாட்டியை மீண்டும் இயக்கவும்",
  "Skip guide":
    "வழிகாட்டியைத் தவிர்க்கவும்",
  "Step":
    "படி",
  "Finish":
    "முடிக்கவும்",
  "English is used when a translation is unavailable.":
    "மொழிபெயர்ப்பு இல்லாதபோது ஆங்கிலம் பயன்படுத்தப்படும்.",
  "Click Teachers to manage instructor profiles.":
    "ஆசிரியர் சுயவிவரங்களை நிர்வகிக்க ஆசிரியர்கள் என்பதைக் கிளிக் செய்யவும்.",
  "Click Subjects to organise what your institute teaches.":
    "உங்கள் நிறுவனம் கற்பிப்பவற்றை ஒழுங்கமைக்க பாடங்கள் என்பதைக் கிளிக் செய்யவும்.",
  "Click Classes to set schedules, teachers and monthly fees.":
    "அட்டவணைகள், ஆசிரியர்கள், மாதக் கட்டணங்களை அமைக்க வகுப்புகள் என்பதைக் கிளிக் செய்யவும்.",
  "Click Students to register learners and enrol them in classes.":
    "மாணவர்களைப் பதிவுசெய்து வகுப்புகளில் சேர்க்கை செய்ய மாணவர்கள் என்பதைக் கிளிக் செய்யவும்.",
  "Click Attendance to check students in with their cards.":
    "மாணவர்களின் அட்டைகள் மூலம் அவர்களின் வருகையைப் பதிவு செய்ய வருகைப் பதிவு என்பதைக் கிளிக் செய்யவும்.",
  "Click Fees to record a monthly payment and review outstanding balances.":
    "மாதக் கொடுப்பனவைப் பதிவு செய்யவும் நிலுவைத் தொகைகளைப் பார்க்கவும் கட்டணங்கள் என்பதைக் கிளிக் செய்யவும்.",
  "Click Academics to record marks and review student progress.":
    "புள்ளிகளைப் பதிவு செய்யவும் மாணவர் முன்னேற்றத்தைப் பார்க்கவும் கல்வி என்பதைக் கிளிக் செய்யவும்.",
};

// Device display preferences
const displayPreferences: Part = {
  "Workspace settings":
    "பணியிட அமைப்புகள்",
  "Text size & shortcuts":
    "எழுத்து அளவும் குறுக்குவழிகளும்",
  "Interface language":
    "இடைமுக மொழி",
  "Layout direction":
    "தளவமைப்புத் திசை",
  "Left to right (LTR)":
    "இடமிருந்து வலம் (LTR)",
  "Right to left (RTL)":
    "வலமிருந்து இடம் (RTL)",
  "Enable keyboard shortcuts":
    "விசைப்பலகைக் குறுக்குவழிகளை இயக்கவும்",
  "These preferences apply to this device.":
    "இந்த விருப்பங்கள் இந்தச் சாதனத்திற்குப் பொருந்தும்.",
  "Decrease text size":
    "எழுத்து அளவைக் குறைக்கவும்",
  "Increase text size":
    "எழுத்து அளவை அதிகரிக்கவும்",
  "Reset":
    "மீட்டமைக்கவும்",
};

// Updates, backup and account and settings errors
const updatesAndAccountErrors: Part = {
  "Update available: {version}":
    "புதுப்பிப்பு உள்ளது: {version}",
  "Review update":
    "புதுப்பிப்பை மதிப்பாய்வு செய்யவும்",
  "Check for updates":
    "புதுப்பிப்புகளைச் சரிபார்க்கவும்",
  "Update software":
    "மென்பொருளைப் புதுப்பிக்கவும்",
  "Restart and install":
    "மீண்டும் தொடங்கி நிறுவவும்",
  "downloaded":
    "பதிவிறக்கப்பட்டது",
  "An update is available.":
    "புதுப்பிப்பு ஒன்று உள்ளது.",
  "You have the latest version.":
    "உங்களிடம் சமீபத்திய பதிப்பு உள்ளது.",
  "Ready to restart and install.":
    "மீண்டும் தொடங்கி நிறுவத் தயார்.",
  "Updates are checked automatically after owner sign-in. You choose when to download and install.":
    "உரிமையாளர் உள்நுழைந்த பின் புதுப்பிப்புகள் தானாகச் சரிபார்க்கப்படும். எப்போது பதிவிறக்கி நிறுவுவது என்பதை நீங்களே தேர்வு செய்யலாம்.",
  "Main navigation":
    "முதன்மை வழிசெலுத்தல்",
  "Close":
    "மூடவும்",
  "Backup saved to {path}":
    "காப்புப்பிரதி {path} இல் சேமிக்கப்பட்டது",
  "Enter a valid email address.":
    "சரியான மின்னஞ்சல் முகவரியை உள்ளிடவும்.",
  "Incorrect email or password.":
    "மின்னஞ்சல் அல்லது கடவுச்சொல் தவறானது.",
  "Password must have 8 to 256 characters.":
    "கடவுச்சொல்லில் 8 முதல் 256 எழுத்துகள் இருக்க வேண்டும்.",
  "Current password is incorrect.":
    "தற்போதைய கடவுச்சொல் தவறானது.",
  "An account with this email already exists.":
    "இந்த மின்னஞ்சலுடன் ஒரு கணக்கு ஏற்கனவே உள்ளது.",
  "Choose a supported number format.":
    "ஆதரிக்கப்படும் எண் வடிவத்தைத் தேர்ந்தெடுக்கவும்.",
  "Choose a valid time zone.":
    "சரியான நேர மண்டலத்தைத் தேர்ந்தெடுக்கவும்.",
  "Choose a valid currency.":
    "சரியான நாணயத்தைத் தேர்ந்தெடுக்கவும்.",
  "Website must start with http:// or https://.":
    "இணையதளம் http:// அல்லது https:// என்று தொடங்க வேண்டும்.",
  "Sign in to continue.":
    "தொடர உள்நுழையவும்.",
};

// Teachers, subjects, students, classes, timetables, attendance settings, camera and cards
const records: Part = {
  "Teachers":
    "ஆசிரியர்கள்",
  "Subjects":
    "பாடங்கள்",
  "Subject":
    "பாடம்",
  "Instructor":
    "ஆசிரியர்",
  "Add teacher":
    "ஆசிரியரைச் சேர்க்கவும்",
  "Edit teacher":
    "ஆசிரியரைத் திருத்தவும்",
  "Save teacher":
    "ஆசிரியரைச் சேமிக்கவும்",
  "Add subject":
    "பாடத்தைச் சேர்க்கவும்",
  "Edit subject":
    "பாடத்தைத் திருத்தவும்",
  "Save subject":
    "பாடத்தைச் சேமிக்கவும்",
  "Subject name":
    "பாடத்தின் பெயர்",
  "Edit student":
    "மாணவரைத் திருத்தவும்",
  "Save student":
    "மாணவரைச் சேமிக்கவும்",
  "Edit class":
    "வகுப்பைத் திருத்தவும்",
  "Save class":
    "வகுப்பைச் சேமிக்கவும்",
  "Date of birth":
    "பிறந்த திகதி",
  "Guardian name":
    "பாதுகாவலரின் பெயர்",
  "Guardian phone":
    "பாதுகாவலரின் தொலைபேசி",
  "Description":
    "விளக்கம்",
  "Country code":
    "நாட்டுக் குறியீடு",
  "Choose country":
    "நாட்டைத் தேர்ந்தெடுக்கவும்",
  "Choose a country and enter a valid phone number.":
    "ஒரு நாட்டைத் தேர்ந்தெடுத்து சரியான தொலைபேசி எண்ணை உள்ளிடவும்.",
  "Enrol in classes":
    "வகுப்புகளில் சேர்க்கை செய்யவும்",
  "Enrolled classes":
    "சேர்ந்துள்ள வகுப்புகள்",
  "Enrolled students":
    "சேர்ந்துள்ள மாணவர்கள்",
  "Assigned classes":
    "ஒதுக்கப்பட்ட வகுப்புகள்",
  "Withdraw":
    "விலகச் செய்யவும்",
  "Assign instructor":
    "ஆசிரியரை ஒதுக்கவும்",
  "This replaces the current class instructor.":
    "இது வகுப்பின் தற்போதைய ஆசிரியரை மாற்றும்.",
  "Choose a subject":
    "ஒரு பாடத்தைத் தேர்ந்தெடுக்கவும்",
  "Choose an instructor":
    "ஒரு ஆசிரியரைத் தேர்ந்தெடுக்கவும்",
  "Teaching days and times":
    "கற்பிக்கும் நாட்களும் நேரங்களும்",
  "Monday":
    "திங்கள்",
  "Tuesday":
    "செவ்வாய்",
  "Wednesday":
    "புதன்",
  "Thursday":
    "வியாழன்",
  "Friday":
    "வெள்ளி",
  "Saturday":
    "சனி",
  "Sunday":
    "ஞாயிறு",
  "Start":
    "தொடக்கம்",
  "End":
    "முடிவு",
  "minutes":
    "நிமிடங்கள்",
  "End must follow start":
    "முடிவு தொடக்கத்திற்குப் பின் இருக்க வேண்டும்",
  "Copy first time to selected days":
    "முதல் நேரத்தைத் தேர்ந்தெடுத்த நாட்களுக்கு நகலெடுக்கவும்",
  "Complete setup for this existing class.":
    "ஏற்கனவே உள்ள இந்த வகுப்பிற்கான அமைப்பை முடிக்கவும்.",
  "Setup required":
    "அமைப்பு தேவை",
  "Instructor is inactive. Reassign this class.":
    "ஆசிரியர் செயலில் இல்லை. இந்த வகுப்பை வேறொருவருக்கு ஒதுக்கவும்.",
  "Active":
    "செயலில்",
  "Inactive":
    "செயலற்றது",
  "All":
    "அனைத்தும்",
  "Status":
    "நிலை",
  "Actions":
    "செயல்கள்",
  "Edit":
    "திருத்தவும்",
  "Activate":
    "செயல்படுத்தவும்",
  "Deactivate":
    "செயலிழக்கச் செய்யவும்",
  "Cancel":
    "ரத்து செய்யவும்",
  "No records available.":
    "பதிவுகள் எதுவும் இல்லை.",
  "Saved successfully.":
    "வெற்றிகரமாகச் சேமிக்கப்பட்டது.",
  "Loading…":
    "ஏற்றுகிறது…",
  "Retry":
    "மீண்டும் முயற்சிக்கவும்",
  "Enable attendance":
    "வருகைப் பதிவை இயக்கவும்",
  "Enabled":
    "இயக்கப்பட்டது",
  "Disabled":
    "முடக்கப்பட்டது",
  "Minutes before class start":
    "வகுப்பு தொடங்குவதற்கு முந்தைய நிமிடங்கள்",
  "Minutes after class start":
    "வகுப்பு தொடங்கிய பிந்தைய நிமிடங்கள்",
  "Save attendance settings":
    "வருகைப் பதிவு அமைப்புகளைச் சேமிக்கவும்",
  "Turn attendance off now":
    "வருகைப் பதிவை இப்போதே முடக்கவும்",
  "Open":
    "திறந்துள்ளது",
  "Upcoming":
    "வரவிருக்கிறது",
  "Closed":
    "மூடப்பட்டது",
  "History date":
    "வரலாற்றுத் திகதி",
  "Scan a QR or barcode card, or enter its code.":
    "QR அல்லது பார்கோடு அட்டையை ஸ்கேன் செய்யவும், அல்லது அதன் குறியீட்டை உள்ளிடவும்.",
  "Start camera":
    "கேமராவைத் தொடங்கவும்",
  "Stop camera":
    "கேமராவை நிறுத்தவும்",
  "Camera preview":
    "கேமரா முன்னோட்டம்",
  "Camera unavailable. Allow camera access or use a USB scanner or manual entry.":
    "கேமரா கிடைக்கவில்லை. கேமரா அணுகலை அனுமதிக்கவும், அல்லது USB ஸ்கேனர் அல்லது கைமுறை உள்ளீட்டைப் பயன்படுத்தவும்.",
  "Card format":
    "அட்டை வடிவம்",
  "Attendance barcode":
    "வருகைப் பதிவு பார்கோடு",
};

// Record, timetable and attendance errors
const recordErrors: Part = {
  "Address":
    "முகவரி",
  "No check-ins for this date.":
    "இந்தத் திகதிக்கு வருகைப் பதிவுகள் இல்லை.",
  "Activate this student first.":
    "முதலில் இந்த மாணவரைச் செயல்படுத்தவும்.",
  "Select an active teacher assigned to this subject.":
    "இந்தப் பாடத்திற்கு ஒதுக்கப்பட்ட, செயலில் உள்ள ஆசிரியரைத் தேர்ந்தெடுக்கவும்.",
  "Reassign this teacher’s classes before removing their subject.":
    "பாடத்தை நீக்கும் முன் இந்த ஆசிரியரின் வகுப்புகளை வேறொருவருக்கு ஒதுக்கவும்.",
  "Select at least one weekday.":
    "குறைந்தது ஒரு வார நாளைத் தேர்ந்தெடுக்கவும்.",
  "End time must be after start time on the same day.":
    "முடிவு நேரம் அதே நாளில் தொடக்க நேரத்திற்குப் பின் இருக்க வேண்டும்.",
  "Attendance is disabled for this class.":
    "இந்த வகுப்பிற்கு வருகைப் பதிவு முடக்கப்பட்டுள்ளது.",
  "Attendance is outside the permitted time window.":
    "வருகை அனுமதிக்கப்பட்ட நேர வரம்பிற்கு வெளியே உள்ளது.",
  "Attendance uses the scheduled occurrence date.":
    "வருகைப் பதிவு திட்டமிடப்பட்ட வகுப்புத் திகதியைப் பயன்படுத்துகிறது.",
  "Card not found.":
    "அட்டை கிடைக்கவில்லை.",
  "Student is not enrolled in this class.":
    "மாணவர் இந்த வகுப்பில் சேர்க்கப்படவில்லை.",
  "Complete this class’s timetable first.":
    "முதலில் இந்த வகுப்பின் நேர அட்டவணையை முடிக்கவும்.",
  "Use offsets from 0 to 1440 minutes and a nonempty window.":
    "0 முதல் 1440 நிமிடங்கள் வரையிலான இடைவெளிகளையும் வெறுமையற்ற நேர வரம்பையும் பயன்படுத்தவும்.",
  "A matching record already exists or a related record is missing.":
    "பொருந்தும் பதிவு ஏற்கனவே உள்ளது, அல்லது தொடர்புடைய பதிவு காணவில்லை.",
  "Database operation failed. Please retry.":
    "தரவுத்தளச் செயல்பாடு தோல்வியடைந்தது. மீண்டும் முயற்சிக்கவும்.",
  "Phone number does not match the selected country.":
    "தொலைபேசி எண் தேர்ந்தெடுத்த நாட்டுடன் பொருந்தவில்லை.",
  "Choose a country and enter a valid international phone number.":
    "ஒரு நாட்டைத் தேர்ந்தெடுத்து சரியான சர்வதேசத் தொலைபேசி எண்ணை உள்ளிடவும்.",
  "Date of birth cannot be in the future.":
    "பிறந்த திகதி எதிர்காலத்தில் இருக்க முடியாது.",
  "Only one session per weekday is supported.":
    "ஒரு வார நாளுக்கு ஒரு அமர்வு மட்டுமே ஆதரிக்கப்படும்.",
  "Select a valid time.":
    "சரியான நேரத்தைத் தேர்ந்தெடுக்கவும்.",
  "Select an explicit IANA time zone.":
    "குறிப்பிட்ட IANA நேர மண்டலத்தைத் தேர்ந்தெடுக்கவும்.",
  "Record no longer exists.":
    "பதிவு இனி இல்லை.",
};

// Date and time pickers
const pickers: Part = {
  "Choose date":
    "திகதியைத் தேர்ந்தெடுக்கவும்",
  "Previous month":
    "முந்தைய மாதம்",
  "Next month":
    "அடுத்த மாதம்",
  "Month":
    "மாதம்",
  "Year":
    "ஆண்டு",
  "Hours":
    "மணிநேரம்",
  "Minutes":
    "நிமிடங்கள்",
  "Done":
    "முடிந்தது",
  "Clear":
    "அழிக்கவும்",
  "Today":
    "இன்று",
};

// Fees, payments, receipts, student look-up, keyboard shortcuts and payment errors
const fees: Part = {
  "Fees":
    "கட்டணங்கள்",
  "Monthly fee":
    "மாதக் கட்டணம்",
  "Choose currency":
    "நாணயத்தைத் தேர்ந்தெடுக்கவும்",
  "Not configured":
    "அமைக்கப்படவில்லை",
  "Collection":
    "வசூல்",
  "Monthly charges":
    "மாதக் கட்டண அறவீடுகள்",
  "Fee":
    "கட்டணம்",
  "Paid":
    "செலுத்தப்பட்டது",
  "Unpaid":
    "செலுத்தப்படவில்லை",
  "Partially paid":
    "பகுதியாகச் செலுத்தப்பட்டது",
  "Waived":
    "கட்டணம் தவிர்க்கப்பட்டது",
  "Cancelled":
    "ரத்து செய்யப்பட்டது",
  "Not charged":
    "அறவிடப்படவில்லை",
  "Outstanding":
    "நிலுவை",
  "Collect payment":
    "கொடுப்பனவைப் பெறவும்",
  "Record payment":
    "கொடுப்பனவைப் பதிவு செய்யவும்",
  "Review payment":
    "கொடுப்பனவை மதிப்பாய்வு செய்யவும்",
  "Confirm payment":
    "கொடுப்பனவை உறுதிப்படுத்தவும்",
  "Amount paid":
    "செலுத்திய தொகை",
  "Method":
    "முறை",
  "cash":
    "ரொக்கம்",
  "bank":
    "வங்கி",
  "other":
    "பிற",
  "Reference":
    "குறிப்பு எண்",
  "Received on":
    "பெற்ற திகதி",
  "Reason":
    "காரணம்",
  "Back":
    "பின்செல்லவும்",
  "Saving…":
    "சேமிக்கிறது…",
  "Payment receipt":
    "கொடுப்பனவுப் பற்றுச்சீட்டு",
  "Receipt":
    "பற்றுச்சீட்டு",
  "Print receipt":
    "பற்றுச்சீட்டை அச்சிடவும்",
  "VOIDED":
    "செல்லாததாக்கப்பட்டது",
  "Collected by":
    "வசூலித்தவர்",
  "Payment is saved. You can reprint this receipt from payment history.":
    "கொடுப்பனவு சேமிக்கப்பட்டது. கொடுப்பனவு வரலாற்றிலிருந்து இந்தப் பற்றுச்சீட்டை மீண்டும் அச்சிடலாம்.",
  "Payment history":
    "கொடுப்பனவு வரலாறு",
  "Audit history":
    "தணிக்கை வரலாறு",
  "issue":
    "வழங்கல்",
  "adjust":
    "சரிசெய்தல்",
  "payment":
    "கொடுப்பனவு",
  "void":
    "செல்லாததாக்கல்",
  "Find student":
    "மாணவரைத் தேடவும்",
  "Select student":
    "மாணவரைத் தேர்ந்தெடுக்கவும்",
  "View details":
    "விவரங்களைப் பார்க்கவும்",
  "Student details":
    "மாணவர் விவரங்கள்",
  "Fees & payments":
    "கட்டணங்களும் கொடுப்பனவுகளும்",
  "Withdrawn":
    "விலகியுள்ளார்",
  "From":
    "முதல்",
  "To":
    "வரை",
  "Check-in time":
    "வருகை நேரம்",
  "Previous":
    "முந்தைய",
  "Next":
    "அடுத்து",
  "Keyboard shortcuts":
    "விசைப்பலகைக் குறுக்குவழிகள்",
  "Search shortcuts":
    "குறுக்குவழிகளைத் தேடவும்",
  "Search students":
    "மாணவர்களைத் தேடவும்",
  "Find a student by name, ID, or card code":
    "பெயர், அடையாள எண் அல்லது அட்டைக் குறியீட்டின் மூலம் மாணவரைத் தேடவும்",
  "Open student registration":
    "மாணவர் பதிவைத் திறக்கவும்",
  "Open attendance and focus card input":
    "வருகைப் பதிவைத் திறந்து அட்டை உள்ளீட்டில் கவனம் செலுத்தவும்",
  "Open fee collection and focus card input":
    "கட்டண வசூலைத் திறந்து அட்டை உள்ளீட்டில் கவனம் செலுத்தவும்",
  "Search available keyboard commands":
    "கிடைக்கும் விசைப்பலகைக் கட்டளைகளைத் தேடவும்",
  "Close topmost popup":
    "மேலே உள்ள பாப்அப்பை மூடவும்",
  "Resolve card in scan field":
    "ஸ்கேன் புலத்தில் உள்ள அட்டையைக் கண்டறியவும்",
  "Scanning never confirms a payment. Review and confirm each payment.":
    "ஸ்கேன் செய்வது ஒருபோதும் கொடுப்பனவை உறுதிப்படுத்தாது. ஒவ்வொரு கொடுப்பனவையும் மதிப்பாய்வு செய்து உறுதிப்படுத்தவும்.",
  "Name, ID, or card code":
    "பெயர், அடையாள எண் அல்லது அட்டைக் குறியீடு",
  "Enter a valid amount.":
    "சரியான தொகையை உள்ளிடவும்.",
  "Too many decimal places for this currency.":
    "இந்த நாணயத்திற்கு தசம இடங்கள் அதிகம்.",
  "Invalid amount.":
    "தவறான தொகை.",
  "Choose a valid month.":
    "சரியான மாதத்தைத் தேர்ந்தெடுக்கவும்.",
  "Select students.":
    "மாணவர்களைத் தேர்ந்தெடுக்கவும்.",
  "Configure a class fee first.":
    "முதலில் வகுப்புக் கட்டணத்தை அமைக்கவும்.",
  "Only the owner can correct fees or backdate payments.":
    "கட்டணங்களைத் திருத்தவோ கொடுப்பனவுகளை முந்தைய திகதியில் பதிவு செய்யவோ உரிமையாளரால் மட்டுமே முடியும்.",
  "Student has no enrollment in this class.":
    "இந்த வகுப்பில் மாணவருக்குச் சேர்க்கை இல்லை.",
  "Charge not found.":
    "கட்டண அறவீடு கிடைக்கவில்லை.",
  "Payment request already used.":
    "கொடுப்பனவுக் கோரிக்கை ஏற்கனவே பயன்படுத்தப்பட்டுள்ளது.",
  "Payment must be positive and cannot exceed the balance.":
    "கொடுப்பனவு நேர்மறையாக இருக்க வேண்டும், நிலுவைத் தொகையை மீறக்கூடாது.",
  "Choose a payment method.":
    "கொடுப்பனவு முறையைத் தேர்ந்தெடுக்கவும்.",
  "Received date cannot be in the future.":
    "பெற்ற திகதி எதிர்காலத்தில் இருக்க முடியாது.",
  "Payment not found.":
    "கொடுப்பனவு கிடைக்கவில்லை.",
  "Reason is required.":
    "காரணம் தேவை.",
  "Printing failed. Payment is saved; retry printing.":
    "அச்சிடுதல் தோல்வியடைந்தது. கொடுப்பனவு சேமிக்கப்பட்டது; மீண்டும் அச்சிட முயற்சிக்கவும்.",
};

// Dues, months and monthly fees
const dues: Part = {
  "Dues":
    "நிலுவைகள்",
  "Select month":
    "மாதத்தைத் தேர்ந்தெடுக்கவும்",
  "Previous year":
    "முந்தைய ஆண்டு",
  "Next year":
    "அடுத்த ஆண்டு",
  "All months":
    "அனைத்து மாதங்களும்",
  "Select class":
    "வகுப்பைத் தேர்ந்தெடுக்கவும்",
  "Select an enrolled class to record payment.":
    "கொடுப்பனவைப் பதிவு செய்ய, சேர்ந்துள்ள வகுப்பைத் தேர்ந்தெடுக்கவும்.",
  "Amount needed":
    "தேவையான தொகை",
  "Overdue":
    "காலம் கடந்தது",
  "Late payment":
    "தாமதமான கொடுப்பனவு",
  "Months needing an amount":
    "தொகை தேவைப்படும் மாதங்கள்",
  "Already paid":
    "ஏற்கனவே செலுத்தப்பட்டது",
  "Remaining balance":
    "மீதமுள்ள நிலுவை",
  "Paying now":
    "இப்போது செலுத்துவது",
  "Make payment":
    "கொடுப்பனவு செய்யவும்",
  "Full monthly fee":
    "முழு மாதக் கட்டணம்",
  "Set monthly fee":
    "மாதக் கட்டணத்தை அமைக்கவும்",
  "Save monthly fee":
    "மாதக் கட்டணத்தைச் சேமிக்கவும்",
  "Previous unpaid months":
    "முந்தைய செலுத்தப்படாத மாதங்கள்",
  "Hide history":
    "வரலாற்றை மறைக்கவும்",
  "Unpaid students":
    "செலுத்தாத மாணவர்கள்",
  "No unpaid students for this month.":
    "இந்த மாதத்திற்குச் செலுத்தாத மாணவர்கள் இல்லை.",
  "This month is outside the enrollment period.":
    "இந்த மாதம் சேர்க்கைக் காலத்திற்கு வெளியே உள்ளது.",
  "Enter the full monthly fee.":
    "முழு மாதக் கட்டணத்தை உள்ளிடவும்.",
  "Monthly fee changed. Refresh before paying.":
    "மாதக் கட்டணம் மாறியுள்ளது. செலுத்தும் முன் புதுப்பிக்கவும்.",
  "Enter the full monthly fee when recording payment. It will be saved for this student and class.":
    "கொடுப்பனவைப் பதிவு செய்யும்போது முழு மாதக் கட்டணத்தை உள்ளிடவும். அது இந்த மாணவருக்கும் வகுப்புக்கும் சேமிக்கப்படும்.",
  "This fee will be reused for this student and class from the selected month.":
    "தேர்ந்தெடுத்த மாதம் முதல் இந்த மாணவருக்கும் வகுப்புக்கும் இந்தக் கட்டணம் மீண்டும் பயன்படுத்தப்படும்.",
  "Changes to an established class fee take effect next month.":
    "ஏற்கனவே நிறுவப்பட்ட வகுப்புக் கட்டணத்தின் மாற்றங்கள் அடுத்த மாதம் முதல் நடைமுறைக்கு வரும்.",
  "Loading payment status…":
    "கொடுப்பனவு நிலை ஏற்றப்படுகிறது…",
  "Payment status unavailable. Attendance is recorded.":
    "கொடுப்பனவு நிலை கிடைக்கவில்லை. வருகை பதிவு செய்யப்பட்டது.",
  "Class payment status":
    "வகுப்புக் கொடுப்பனவு நிலை",
  "Choose time":
    "நேரத்தைத் தேர்ந்தெடுக்கவும்",
  "Automatic monthly fee":
    "தானியங்கு மாதக் கட்டணம்",
  "Initial student monthly fee":
    "மாணவரின் ஆரம்ப மாதக் கட்டணம்",
  "Class default fee":
    "வகுப்பின் இயல்புக் கட்டணம்",
  "rate":
    "விகிதம்",
};

// Fee offers
const feeOffers: Part = {
  "Monthly fee offer":
    "மாதக் கட்டணச் சலுகை",
  "Half-fee offer":
    "அரைக் கட்டணச் சலுகை",
  "Free month":
    "இலவச மாதம்",
  "This offer applies only to this student, class and month.":
    "இந்தச் சலுகை இந்த மாணவர், வகுப்பு, மாதத்திற்கு மட்டுமே பொருந்தும்.",
  "Fee after offer":
    "சலுகைக்குப் பிந்தைய கட்டணம்",
  "Apply offer":
    "சலுகையைப் பயன்படுத்தவும்",
  "Fee changes apply from next month.":
    "கட்டண மாற்றங்கள் அடுத்த மாதம் முதல் பொருந்தும்.",
  "Current and paid months keep their original fee.":
    "நடப்பு மற்றும் செலுத்தப்பட்ட மாதங்கள் அவற்றின் அசல் கட்டணத்தையே வைத்திருக்கும்.",
  "Payment details (optional)":
    "கொடுப்பனவு விவரங்கள் (விருப்பத்தேர்வு)",
  "An offer cannot reduce the fee below money already collected.":
    "சலுகை ஒன்று கட்டணத்தை ஏற்கனவே வசூலித்த தொகையை விடக் குறைக்க முடியாது.",
  "An existing offer cannot be reduced.":
    "ஏற்கனவே உள்ள சலுகையைக் குறைக்க முடியாது.",
  "This charge is cancelled.":
    "இந்தக் கட்டண அறவீடு ரத்து செய்யப்பட்டுள்ளது.",
  "offer":
    "சலுகை",
};

// Notifications, audit, shortcuts and discounts
const notifications: Part = {
  "Notifications":
    "அறிவிப்புகள்",
  "No notifications":
    "அறிவிப்புகள் இல்லை",
  "Account menu":
    "கணக்கு மெனு",
  "Dismiss notification":
    "அறிவிப்பை நிராகரிக்கவும்",
  "Changed by":
    "மாற்றியவர்",
  "Keyboard Shortcuts":
    "விசைப்பலகைக் குறுக்குவழிகள்",
  "Discount (%)":
    "தள்ளுபடி (%)",
  "Discount amount":
    "தள்ளுபடித் தொகை",
  "Apply discount":
    "தள்ளுபடியைப் பயன்படுத்தவும்",
};

// Academics
const academics: Part = {
  "Academics":
    "கல்வி",
  "Exams & marks":
    "பரீட்சைகளும் புள்ளிகளும்",
  "Statistics & reports":
    "புள்ளிவிவரங்களும் அறிக்கைகளும்",
  "Create exam":
    "பரீட்சையை உருவாக்கவும்",
  "Edit exam":
    "பரீட்சையைத் திருத்தவும்",
  "Exam title":
    "பரீட்சைத் தலைப்பு",
  "Exam date":
    "பரீட்சைத் திகதி",
  "Academic year":
    "கல்வியாண்டு",
  "Maximum marks":
    "அதிகபட்சப் புள்ளிகள்",
  "Save exam":
    "பரீட்சையைச் சேமிக்கவும்",
  "Exam":
    "பரீட்சை",
  "Search exams":
    "பரீட்சைகளைத் தேடவும்",
  "Show archived":
    "காப்பகப்படுத்தியவற்றைக் காட்டவும்",
  "Archived":
    "காப்பகப்படுத்தப்பட்டது",
  "Archive":
    "காப்பகப்படுத்தவும்",
  "Archive this exam? Results will be retained.":
    "இந்தப் பரீட்சையைக் காப்பகப்படுத்தவா? பெறுபேறுகள் தக்கவைக்கப்படும்.",
  "View marks":
    "புள்ளிகளைப் பார்க்கவும்",
  "Marks":
    "புள்ளிகள்",
  "Result status":
    "பெறுபேற்று நிலை",
  "scored":
    "புள்ளிகள் பெற்றது",
  "absent":
    "வரவில்லை",
  "exempt":
    "விலக்களிக்கப்பட்டது",
  "not_entered":
    "உள்ளிடப்படவில்லை",
  "draft":
    "வரைவு",
  "published":
    "வெளியிடப்பட்டது",
  "Back to exams":
    "பரீட்சைகளுக்குத் திரும்பவும்",
  "Discard unsaved changes?":
    "சேமிக்கப்படாத மாற்றங்களை நிராகரிக்கவா?",
  "Correction reason":
    "திருத்தத்திற்கான காரணம்",
  "Save marks":
    "புள்ளிகளைச் சேமிக்கவும்",
  "Publish results":
    "பெறுபேறுகளை வெளியிடவும்",
  "Add late-enrolled student":
    "தாமதமாகச் சேர்ந்த மாணவரைச் சேர்க்கவும்",
  "Add to roster":
    "பெயர்ப் பட்டியலில் சேர்க்கவும்",
  "Create an exam to capture its class roster and enter results.":
    "வகுப்பின் பெயர்ப் பட்டியலைப் பெற்று பெறுபேறுகளை உள்ளிட ஒரு பரீட்சையை உருவாக்கவும்.",
  "More filters":
    "மேலும் வடிகட்டிகள்",
  "Mean":
    "சராசரி",
  "Median":
    "இடைநிலை",
  "Percentage":
    "சதவீதம்",
  "Percentage trend":
    "சதவீதப் போக்கு",
  "Published results":
    "வெளியிடப்பட்ட பெறுபேறுகள்",
  "Report template":
    "அறிக்கை வார்ப்புரு",
  "Student progress":
    "மாணவர் முன்னேற்றம்",
  "Class exam results":
    "வகுப்புப் பரீட்சைப் பெறுபேறுகள்",
  "Subject / teacher summary":
    "பாடம் / ஆசிரியர் சுருக்கம்",
  "Print / PDF":
    "அச்சிடு / PDF",
  "Export CSV":
    "CSV ஏற்றுமதி செய்யவும்",
  "Score distribution":
    "புள்ளிப் பரம்பல்",
  "No published results match these filters.":
    "இந்த வடிகட்டிகளுக்குப் பொருந்தும் வெளியிடப்பட்ட பெறுபேறுகள் இல்லை.",
  "Progress":
    "முன்னேற்றம்",
  "Arithmetic mean of scored percentages. Absent, exempt and missing results are excluded. Different exams are not equivalent assessments.":
    "புள்ளிகள் பெற்ற சதவீதங்களின் கூட்டுச் சராசரி. வராத, விலக்களிக்கப்பட்ட, இல்லாத பெறுபேறுகள் சேர்க்கப்படவில்லை. வெவ்வேறு பரீட்சைகள் சமமான மதிப்பீடுகள் அல்ல.",
  "Use up to two decimal places.":
    "இரண்டு தசம இடங்கள் வரை பயன்படுத்தவும்.",
  "Exams":
    "பரீட்சைகள்",
  "Missing marks in draft exams":
    "வரைவுப் பரீட்சைகளில் விடுபட்ட புள்ளிகள்",
  "Scan a card or choose a student to collect a monthly payment.":
    "மாதக் கொடுப்பனவைப் பெற, அட்டையை ஸ்கேன் செய்யவும் அல்லது ஒரு மாணவரைத் தேர்ந்தெடுக்கவும்.",
  "Choose class and month, then record payment.":
    "வகுப்பையும் மாதத்தையும் தேர்ந்தெடுத்து, பின்னர் கொடுப்பனவைப் பதிவு செய்யவும்.",
};

// Overview
const overview: Part = {
  "Today's classes":
    "இன்றைய வகுப்புகள்",
  "View classes":
    "வகுப்புகளைப் பார்க்கவும்",
  "No classes scheduled today.":
    "இன்று வகுப்புகள் எதுவும் திட்டமிடப்படவில்லை.",
  "Your next action":
    "உங்கள் அடுத்த செயல்",
  "Student directory":
    "மாணவர் கோப்பகம்",
  "Find a student and open their profile.":
    "ஒரு மாணவரைத் தேடி அவரது சுயவிவரத்தைத் திறக்கவும்.",
  "Collect a payment":
    "ஒரு கொடுப்பனவைப் பெறவும்",
  "Choose a student, class and month.":
    "மாணவர், வகுப்பு, மாதம் ஆகியவற்றைத் தேர்ந்தெடுக்கவும்.",
  "Record results and explore progress.":
    "பெறுபேறுகளைப் பதிவு செய்து முன்னேற்றத்தை ஆராயவும்.",
};

// Paging, halls, class type, photos, qualifications, security PIN, receipt design and receipt look-up
const paging: Part = {
  "Pagination":
    "பக்க எண்ணிடல்",
  "Per page":
    "ஒரு பக்கத்திற்கு",
  "Page":
    "பக்கம்",
  "Halls":
    "மண்டபங்கள்",
  "Hall":
    "மண்டபம்",
  "Add hall":
    "மண்டபத்தைச் சேர்க்கவும்",
  "Edit hall":
    "மண்டபத்தைத் திருத்தவும்",
  "Hall name":
    "மண்டபத்தின் பெயர்",
  "Main hall":
    "பிரதான மண்டபம்",
  "Save hall":
    "மண்டபத்தைச் சேமிக்கவும்",
  "Class type":
    "வகுப்பு வகை",
  "Physical":
    "நேரடி",
  "Online":
    "இணையவழி",
  "Meeting link":
    "சந்திப்பு இணைப்பு",
  "Default hall":
    "இயல்பு மண்டபம்",
  "Unassigned":
    "ஒதுக்கப்படவில்லை",
  "Unassigned — room conflicts cannot be checked":
    "ஒதுக்கப்படவில்லை — அறை முரண்பாடுகளைச் சரிபார்க்க முடியாது",
  "Profile photo":
    "சுயவிவரப் படம்",
  "Choose photo":
    "படத்தைத் தேர்ந்தெடுக்கவும்",
  "Change photo":
    "படத்தை மாற்றவும்",
  "Remove photo":
    "படத்தை நீக்கவும்",
  "JPEG, PNG or WebP · maximum 5 MB":
    "JPEG, PNG அல்லது WebP · அதிகபட்சம் 5 MB",
  "Qualifications":
    "தகைமைகள்",
  "Qualification title":
    "தகைமையின் பெயர்",
  "Awarding institution":
    "வழங்கிய நிறுவனம்",
  "Completion year":
    "நிறைவு செய்த ஆண்டு",
  "PDF proof":
    "PDF சான்று",
  "Open PDF":
    "PDF-ஐத் திறக்கவும்",
  "Remove proof":
    "சான்றை நீக்கவும்",
  "Remove qualification":
    "தகைமையை நீக்கவும்",
  "Add qualification":
    "தகைமையைச் சேர்க்கவும்",
  "Up to five PDFs · maximum 10 MB each":
    "ஐந்து PDF-கள் வரை · ஒவ்வொன்றும் அதிகபட்சம் 10 MB",
  "Security":
    "பாதுகாப்பு",
  "Attendance PIN":
    "வருகைப் பதிவு PIN",
  "Six-digit PIN":
    "ஆறு இலக்க PIN",
  "Confirm PIN":
    "PIN-ஐ உறுதிப்படுத்தவும்",
  "Save PIN":
    "PIN-ஐச் சேமிக்கவும்",
  "Attendance PIN saved.":
    "வருகைப் பதிவு PIN சேமிக்கப்பட்டது.",
  "Attendance PIN is configured.":
    "வருகைப் பதிவு PIN அமைக்கப்பட்டுள்ளது.",
  "Set a PIN before entering or scanning keyboard card codes.":
    "விசைப்பலகை வழி அட்டைக் குறியீடுகளை உள்ளிடும் அல்லது ஸ்கேன் செய்யும் முன் PIN ஒன்றை அமைக்கவும்.",
  "Receipt design":
    "பற்றுச்சீட்டு வடிவமைப்பு",
  "Receipt logo":
    "பற்றுச்சீட்டுச் சின்னம்",
  "Receipt footer":
    "பற்றுச்சீட்டு அடிக்குறிப்பு",
  "Receipt preview":
    "பற்றுச்சீட்டு முன்னோட்டம்",
  "Paper format":
    "காகித வடிவம்",
  "Registration identifier":
    "பதிவு அடையாளம்",
  "Receipt lookup":
    "பற்றுச்சீட்டுத் தேடல்",
  "Receipt number or QR code":
    "பற்றுச்சீட்டு எண் அல்லது QR குறியீடு",
  "Find receipt":
    "பற்றுச்சீட்டைத் தேடவும்",
  "Receipt QR code":
    "பற்றுச்சீட்டு QR குறியீடு",
};

// Notices
const notices: Part = {
  "Please check":
    "தயவுசெய்து சரிபார்க்கவும்",
  "Notification":
    "அறிவிப்பு",
};

// Window controls
const windowControls: Part = {
  "Window controls":
    "சாளரக் கட்டுப்பாடுகள்",
  "Minimize window":
    "சாளரத்தைச் சிறிதாக்கவும்",
  "Maximize window":
    "சாளரத்தைப் பெரிதாக்கவும்",
  "Restore window":
    "சாளரத்தை மீட்டமைக்கவும்",
  "Close window":
    "சாளரத்தை மூடவும்",
};

// Updates and enabling attendance
const updatesAndAttendance: Part = {
  "Update now":
    "இப்போது புதுப்பிக்கவும்",
  "Downloading update…":
    "புதுப்பிப்பு பதிவிறக்கப்படுகிறது…",
  "Advanced settings":
    "மேம்பட்ட அமைப்புகள்",
  "Enabling attendance…":
    "வருகைப் பதிவு இயக்கப்படுகிறது…",
  "Unable to enable attendance. Complete the class setup and try again.":
    "வருகைப் பதிவை இயக்க முடியவில்லை. வகுப்பு அமைப்பை முடித்து மீண்டும் முயற்சிக்கவும்.",
  "Complete the class setup and assign an active instructor before enabling attendance.":
    "வருகைப் பதிவை இயக்கும் முன் வகுப்பு அமைப்பை முடித்து, செயலில் உள்ள ஆசிரியரை ஒதுக்கவும்.",
  "Automatic installation is unavailable in this build. Install a publisher release configured with the update-signing public key, then try again.":
    "இந்தப் பதிப்பில் தானியங்கு நிறுவல் கிடைக்கவில்லை. புதுப்பிப்புக் கையொப்பப் பொது விசையுடன் அமைக்கப்பட்ட வெளியீட்டாளர் பதிப்பை நிறுவி, மீண்டும் முயற்சிக்கவும்.",
};

// Lock screen, security PIN and first-login setup
const lockScreen: Part = {
  "Lock workspace":
    "பணியிடத்தைப் பூட்டவும்",
  "Unlock workspace":
    "பணியிடத்தைத் திறக்கவும்",
  "Security PIN":
    "பாதுகாப்பு PIN",
  "Reset security PIN":
    "பாதுகாப்பு PIN-ஐ மீட்டமைக்கவும்",
  "Set up security PIN":
    "பாதுகாப்பு PIN-ஐ அமைக்கவும்",
  "One six-digit PIN for workspace unlocking and manual attendance. Only the owner can set or reset it.":
    "பணியிடத்தைத் திறப்பதற்கும் கைமுறை வருகைப் பதிவுக்கும் ஒரே ஆறு இலக்க PIN. உரிமையாளர் மட்டுமே அதை அமைக்கவோ மீட்டமைக்கவோ முடியும்.",
  "Your workspace is locked.":
    "உங்கள் பணியிடம் பூட்டப்பட்டுள்ளது.",
  "A quick setup, just once.":
    "ஒருமுறை மட்டும், விரைவான அமைப்பு.",
  "Your institute records are hidden. Enter the same PIN you use for manual attendance to continue.":
    "உங்கள் நிறுவனப் பதிவுகள் மறைக்கப்பட்டுள்ளன. தொடர, கைமுறை வருகைப் பதிவுக்குப் பயன்படுத்தும் அதே PIN-ஐ உள்ளிடவும்.",
  "Add your contact and institute details. You can update them later in Settings and My profile.":
    "உங்கள் தொடர்பு மற்றும் நிறுவன விவரங்களைச் சேர்க்கவும். பின்னர் அமைப்புகள், எனது சுயவிவரம் ஆகியவற்றில் அவற்றைப் புதுப்பிக்கலாம்.",
  "Welcome back, {name}":
    "மீண்டும் வருக, {name}",
  "Back to unlock":
    "திறப்பதற்குத் திரும்பவும்",
  "Enter your six-digit security PIN":
    "உங்கள் ஆறு இலக்கப் பாதுகாப்பு PIN-ஐ உள்ளிடவும்",
  "Delete last digit":
    "கடைசி இலக்கத்தை நீக்கவும்",
  "Unlocking…":
    "திறக்கிறது…",
  "Type your PIN and press Enter, or use the keypad.":
    "உங்கள் PIN-ஐத் தட்டச்சு செய்து Enter அழுத்தவும், அல்லது எண் விசைப்பலகையைப் பயன்படுத்தவும்.",
  "Forgot PIN?":
    "PIN மறந்துவிட்டதா?",
  "Ask the owner to reset the PIN. You can sign out to let them sign in.":
    "PIN-ஐ மீட்டமைக்க உரிமையாளரிடம் கேட்கவும். அவர் உள்நுழைய நீங்கள் வெளியேறலாம்.",
  "Let’s set up your workspace":
    "உங்கள் பணியிடத்தை அமைப்போம்",
  "These details are requested only once for this account on this installation.":
    "இந்த நிறுவலில் இந்தக் கணக்கிற்கு இந்த விவரங்கள் ஒருமுறை மட்டுமே கேட்கப்படும்.",
  "Contact number":
    "தொடர்பு எண்",
  "Business type":
    "வணிக வகை",
  "Full address":
    "முழு முகவரி",
  "Save and continue":
    "சேமித்துத் தொடரவும்",
  "Ask the owner to set up the security PIN before locking the workspace.":
    "பணியிடத்தைப் பூட்டும் முன் பாதுகாப்பு PIN-ஐ அமைக்குமாறு உரிமையாளரிடம் கேட்கவும்.",
  "Too many PIN attempts. Try again in five minutes.":
    "அதிகமான PIN முயற்சிகள். ஐந்து நிமிடங்களில் மீண்டும் முயற்சிக்கவும்.",
  "Incorrect PIN. Please try again.":
    "தவறான PIN. மீண்டும் முயற்சிக்கவும்.",
  "First-login setup":
    "முதல் உள்நுழைவு அமைப்பு",
  "Lock":
    "பூட்டவும்",
};

// Receipt document and receipt designer
const receipts: Part = {
  "Receipt no.":
    "பற்றுச்சீட்டு எண்",
  "Received from":
    "செலுத்தியவர்",
  "Payment":
    "கொடுப்பனவு",
  "Amount":
    "தொகை",
  "Discount":
    "தள்ளுபடி",
  "Fee due":
    "செலுத்த வேண்டிய கட்டணம்",
  "Paid before":
    "முன்னர் செலுத்தியது",
  "Balance remaining":
    "மீதமுள்ள நிலுவை",
  "Scan to verify":
    "சரிபார்க்க ஸ்கேன் செய்யவும்",
  "Scan this code in Quillstead to confirm the receipt matches the institute’s records.":
    "பற்றுச்சீட்டு நிறுவனத்தின் பதிவுகளுடன் பொருந்துவதை உறுதிப்படுத்த இந்தக் குறியீட்டை Quillstead-இல் ஸ்கேன் செய்யவும்.",
  "Authorised signature":
    "அங்கீகரிக்கப்பட்ட கையொப்பம்",
  "Registration no.":
    "பதிவு எண்",
  "VOID":
    "செல்லாது",
  "Not valid as proof of payment":
    "கொடுப்பனவுச் சான்றாகச் செல்லாது",
  "Cashier":
    "காசாளர்",
  "Receipts":
    "பற்றுச்சீட்டுகள்",
  "Payments":
    "கொடுப்பனவுகள்",
  "Design the receipts you print for students. A4 pages carry full details and a QR code that proves the receipt is genuine; 80 mm rolls suit thermal printers at the front desk.":
    "மாணவர்களுக்காக நீங்கள் அச்சிடும் பற்றுச்சீட்டுகளை வடிவமைக்கவும். A4 பக்கங்களில் முழு விவரங்களும் பற்றுச்சீட்டு உண்மையானது என நிரூபிக்கும் QR குறியீடும் இருக்கும்; 80 mm சுருள்கள் முன்மேசையில் உள்ள வெப்ப அச்சுப்பொறிகளுக்கு ஏற்றவை.",
  "A4 page":
    "A4 பக்கம்",
  "80 mm roll":
    "80 mm சுருள்",
  "Office printers. Full details and a verification QR.":
    "அலுவலக அச்சுப்பொறிகள். முழு விவரங்களும் சரிபார்ப்பு QR-உம்.",
  "Thermal receipt printers at the front desk. Prints in black.":
    "முன்மேசையில் உள்ள வெப்பப் பற்றுச்சீட்டு அச்சுப்பொறிகள். கருப்பில் அச்சிடும்.",
  "Institute details":
    "நிறுவன விவரங்கள்",
  "Printed on both formats.":
    "இரண்டு வடிவங்களிலும் அச்சிடப்படும்.",
  "Leave empty if you don’t print one.":
    "நீங்கள் அதை அச்சிடவில்லை என்றால் காலியாக விடவும்.",
  "Printing":
    "அச்சிடல்",
  "Print on":
    "அச்சிட வேண்டியது",
  "The format the Print receipt button opens with. You can switch before printing.":
    "பற்றுச்சீட்டை அச்சிடவும் பொத்தான் திறக்கும் வடிவம். அச்சிடும் முன் மாற்றலாம்.",
  "Accent colour":
    "முக்கிய நிறம்",
  "Navy":
    "கடல் நீலம்",
  "Plum":
    "பிளம் ஊதா",
  "Ember":
    "கனல் சிவப்பு",
  "Graphite":
    "கிராஃபைட் சாம்பல்",
  "Title":
    "தலைப்பு",
  "Verification QR code":
    "சரிபார்ப்பு QR குறியீடு",
  "Signature line":
    "கையொப்பக் கோடு",
  "Notes":
    "குறிப்புகள்",
  "Terms or refund policy, printed above the footer.":
    "நிபந்தனைகள் அல்லது பணத்தைத் திருப்பித் தரும் கொள்கை, அடிக்குறிப்புக்கு மேலே அச்சிடப்படும்.",
  "Thermal printers print in black only, so the accent colour isn’t used here.":
    "வெப்ப அச்சுப்பொறிகள் கருப்பில் மட்டுமே அச்சிடுவதால், முக்கிய நிறம் இங்கே பயன்படுத்தப்படாது.",
  "Logo":
    "சின்னம்",
  "Cashier name":
    "காசாளரின் பெயர்",
  "Save design":
    "வடிவமைப்பைச் சேமிக்கவும்",
  "Discard changes":
    "மாற்றங்களை நிராகரிக்கவும்",
  "Sample data. Printed receipts use the real student and payment.":
    "மாதிரித் தரவு. அச்சிடப்படும் பற்றுச்சீட்டுகள் உண்மையான மாணவர், கொடுப்பனவு விவரங்களைப் பயன்படுத்தும்.",
  "Receipt design saved.":
    "பற்றுச்சீட்டு வடிவமைப்பு சேமிக்கப்பட்டது.",
};

// Sign-in, sign-up, Google, first-login and lock screens
const accessScreens: Part = {
  "Create account":
    "கணக்கை உருவாக்கவும்",
  "Institute":
    "நிறுவனம்",
  "Show password":
    "கடவுச்சொல்லைக் காட்டவும்",
  "Too many attempts. Try again in 30 seconds.":
    "அதிகமான முயற்சிகள். 30 விநாடிகளில் மீண்டும் முயற்சிக்கவும்.",
  "Offline master password":
    "ஆஃப்லைன் முதன்மைக் கடவுச்சொல்",
  "Set up your institute":
    "உங்கள் நிறுவனத்தை அமைக்கவும்",
  "Choose an offline password so you can also sign in without internet.":
    "இணையம் இல்லாமலும் உள்நுழைய ஒரு ஆஃப்லைன் கடவுச்சொல்லைத் தேர்வுசெய்யவும்.",
  "Complete setup":
    "அமைப்பை நிறைவுசெய்யவும்",
  "Choose a new Quillstead password. Your records will stay on this computer.":
    "புதிய Quillstead கடவுச்சொல்லைத் தேர்வுசெய்யவும். உங்கள் பதிவுகள் இந்தக் கணினியிலேயே இருக்கும்.",
  "Google sign-in is already running.":
    "Google உள்நுழைவு ஏற்கனவே நடைபெறுகிறது.",
  "Google setup expired. Sign in again.":
    "Google அமைப்பு காலாவதியானது. மீண்டும் உள்நுழையவும்.",
  "Sign in with Google again before completing setup.":
    "அமைப்பை நிறைவுசெய்வதற்கு முன் மீண்டும் Google மூலம் உள்நுழையவும்.",
  "Google sign-in timed out. Please try again.":
    "Google உள்நுழைவுக்கான நேரம் முடிந்தது. மீண்டும் முயற்சிக்கவும்.",
  "Initial setup is already complete. Edit your details in Settings or My profile.":
    "ஆரம்ப அமைப்பு ஏற்கனவே நிறைவடைந்துள்ளது. உங்கள் விவரங்களை அமைப்புகள் அல்லது எனது சுயவிவரத்தில் திருத்தவும்.",
  "Choose a valid country.":
    "சரியான நாட்டைத் தேர்வுசெய்யவும்.",
  "The current account password is incorrect.":
    "தற்போதைய கணக்குக் கடவுச்சொல் தவறானது.",
  "Too many password attempts. Wait five minutes before retrying.":
    "அதிகமான கடவுச்சொல் முயற்சிகள். மீண்டும் முயற்சிக்கும் முன் ஐந்து நிமிடங்கள் காத்திருக்கவும்.",
  "Enter and confirm a six-digit PIN.":
    "ஆறு இலக்க PIN-ஐ உள்ளிட்டு உறுதிப்படுத்தவும்.",
  "Your institute account is ready. Welcome, {name}.":
    "உங்கள் நிறுவனக் கணக்கு தயாராக உள்ளது. வருக, {name}.",
  "Loading workspace records…":
    "பணியிடப் பதிவுகள் ஏற்றப்படுகின்றன…",
  "Data from the earlier edition of Ulvara Institute was copied safely. Use this app for new records; the original database is unchanged.":
    "Ulvara Institute இன் முந்தைய பதிப்பின் தரவு பாதுகாப்பாக நகலெடுக்கப்பட்டது. புதிய பதிவுகளுக்கு இந்தப் பயன்பாட்டைப் பயன்படுத்தவும்; அசல் தரவுத்தளம் மாற்றப்படவில்லை.",
  "Changes an earlier run left beside the database did not fit the file there (was a backup put in its place?), so they were not applied. They are kept in {file}.":
    "முந்தைய இயக்கத்தில் தரவுத்தளத்தின் அருகில் விடப்பட்ட மாற்றங்கள் அங்குள்ள கோப்புக்குப் பொருந்தவில்லை (அதன் இடத்தில் காப்புப்பிரதி வைக்கப்பட்டதா?), எனவே அவை பயன்படுத்தப்படவில்லை. அவை {file} இல் வைக்கப்பட்டுள்ளன.",
  "Save":
    "சேமிக்கவும்",
  "Selected class subject will be assigned to this teacher.":
    "தேர்ந்தெடுத்த வகுப்பின் பாடம் இந்த ஆசிரியருக்கு ஒதுக்கப்படும்.",
  "This record is saved separately and remains available if you cancel the original form.":
    "இந்தப் பதிவு தனியாகச் சேமிக்கப்படும்; மூலப் படிவத்தை ரத்து செய்தாலும் இது கிடைக்கும்.",
  "Settings":
    "அமைப்புகள்",
  "Search":
    "தேடவும்",
};

// Students, teachers, photos and attachments
const peopleScreens: Part = {
  "Unable to save. Check the entered details and try again.":
    "சேமிக்க முடியவில்லை. உள்ளிட்ட விவரங்களைச் சரிபார்த்து மீண்டும் முயற்சிக்கவும்.",
  "Choose a PDF document.":
    "PDF ஆவணத்தைத் தேர்ந்தெடுக்கவும்.",
  "Choose a JPEG, PNG or WebP image.":
    "JPEG, PNG அல்லது WebP படத்தைத் தேர்ந்தெடுக்கவும்.",
  "PDFs must be at most 10 MB.":
    "PDF-கள் அதிகபட்சம் 10 MB ஆக இருக்க வேண்டும்.",
  "Images must be at most 5 MB.":
    "படங்கள் அதிகபட்சம் 5 MB ஆக இருக்க வேண்டும்.",
  "Unable to read file.":
    "கோப்பைப் படிக்க முடியவில்லை.",
  "Invalid or encrypted PDF.":
    "தவறான அல்லது மறையாக்கப்பட்ட PDF.",
  "The document could not be checked in time. Try again.":
    "ஆவணத்தை உரிய நேரத்தில் சரிபார்க்க முடியவில்லை. மீண்டும் முயற்சிக்கவும்.",
  "The image could not be checked in time. Try again.":
    "படத்தை உரிய நேரத்தில் சரிபார்க்க முடியவில்லை. மீண்டும் முயற்சிக்கவும்.",
  "The file checker could not be started, so the file was not accepted.":
    "கோப்புச் சரிபார்ப்பியைத் தொடங்க முடியவில்லை, எனவே கோப்பு ஏற்கப்படவில்லை.",
  "Choose an unencrypted PDF with pages.":
    "பக்கங்கள் உள்ள, மறையாக்கப்படாத PDF-ஐத் தேர்ந்தெடுக்கவும்.",
  "Animated images are unsupported.":
    "அசைவூட்டப் படங்கள் ஆதரிக்கப்படவில்லை.",
  "Image exceeds 20 megapixels.":
    "படம் 20 மெகாபிக்சல்களை மீறுகிறது.",
  "Attachment exceeds the allowed size.":
    "இணைப்பு அனுமதிக்கப்பட்ட அளவை மீறுகிறது.",
  "Invalid attachment data.":
    "இணைப்புத் தரவு தவறானது.",
  "Proof does not belong to this teacher.":
    "இந்தச் சான்று இந்த ஆசிரியருக்குரியது அல்ல.",
  "Invalid completion year.":
    "நிறைவு செய்த ஆண்டு தவறானது.",
  "Up to five qualifications are allowed.":
    "ஐந்து தகைமைகள் வரை மட்டுமே அனுமதிக்கப்படும்.",
};

// Subjects, halls, classes, timetables and enrolments
const teachingScreens: Part = {
  "Currency":
    "நாணயம்",
  "Enter an HTTPS meeting link.":
    "HTTPS சந்திப்பு இணைப்பை உள்ளிடவும்.",
  "Select an active hall.":
    "செயலில் உள்ள மண்டபத்தைத் தேர்ந்தெடுக்கவும்.",
};

// Attendance desk, camera and student card
const attendanceScreens: Part = {
  "Already checked in: {name}":
    "ஏற்கனவே வருகை பதிவு செய்யப்பட்டது: {name}",
  "Checked in: {name}":
    "வருகை பதிவு செய்யப்பட்டது: {name}",
  "Attendance QR code":
    "வருகைப் பதிவு QR குறியீடு",
  "Ask the owner to configure an attendance PIN.":
    "வருகைப் பதிவு PIN-ஐ அமைக்குமாறு உரிமையாளரிடம் கேட்கவும்.",
  "Too many attempts. Wait five minutes before retrying.":
    "அதிகமான முயற்சிகள். மீண்டும் முயற்சிக்கும் முன் ஐந்து நிமிடங்கள் காத்திருக்கவும்.",
  "The attendance PIN is incorrect.":
    "வருகைப் பதிவு PIN தவறானது.",
  "A captured frame is required.":
    "கேமராவில் எடுக்கப்பட்ட சட்டகம் தேவை.",
  "Camera frame is too large.":
    "கேமரா சட்டகம் மிகப் பெரியது.",
  "Invalid camera frame.":
    "தவறான கேமரா சட்டகம்.",
  "Invalid frame.":
    "தவறான சட்டகம்.",
  "Camera frame exceeds two megapixels.":
    "கேமரா சட்டகம் இரண்டு மெகாபிக்சல்களை மீறுகிறது.",
  "Frame exceeds decoding limits.":
    "சட்டகம் குறிவிலக்க வரம்புகளை மீறுகிறது.",
  "Cannot decode frame.":
    "சட்டகத்தைக் குறிவிலக்க முடியவில்லை.",
  "No readable QR or barcode in the frame.":
    "சட்டகத்தில் படிக்கக்கூடிய QR அல்லது பார்கோடு இல்லை.",
  "Invalid class time.":
    "தவறான வகுப்பு நேரம்.",
  "This occurrence falls in a daylight-saving clock gap.":
    "இந்த அமர்வு பகலொளி சேமிப்பு நேர இடைவெளியில் விழுகிறது.",
  "Card code is required.":
    "அட்டைக் குறியீடு தேவை.",
  "Card code must be at most 128 characters.":
    "அட்டைக் குறியீடு அதிகபட்சம் 128 எழுத்துகளாக இருக்க வேண்டும்.",
};

// Fee desk, payment dialog, fee history and audit
const feeScreens: Part = {
  "The connection was lost. The payment may have been recorded: the billing has been read again, check it before paying again.":
    "இணைப்பு துண்டிக்கப்பட்டது. கொடுப்பனவு பதிவாகியிருக்கலாம்: கட்டண விவரங்கள் மீண்டும் படிக்கப்பட்டன, மீண்டும் செலுத்தும் முன் அவற்றைச் சரிபார்க்கவும்.",
};

// Receipt document, designer and look-up
const receiptScreens: Part = {
};

// Exams, statistics, progress and academic report
const examScreens: Part = {
  "Teacher": "ஆசிரியர்",
  "Exam details": "பரீட்சை விவரங்கள்",
  "Marks entry": "புள்ளிகள் பதிவு",
  "addExamStudent": "பெயர்ப் பட்டியலில் மாணவர் சேர்ப்பு",
  "publishExam": "பெறுபேறுகள் வெளியீடு",
  "archiveExam": "பரீட்சை காப்பகப்படுத்தல்",
};

// Overview, profile, settings, updates, shortcuts and guide
const workspaceScreens: Part = {
  "Account created": "கணக்கு உருவாக்கப்பட்டது",
  "Application updates": "பயன்பாட்டுப் புதுப்பிப்புகள்",
  "Check-ins today": "இன்றைய வருகைப் பதிவுகள்",
  "Choose valid language, number, currency and time-zone formats.": "சரியான மொழி, எண், நாணயம் மற்றும் நேர வலய வடிவங்களைத் தேர்ந்தெடுக்கவும்.",
  "Format preview": "வடிவ முன்னோட்டம்",
  "Keep Quillstead up to date": "Quillstead-ஐப் புதுப்பித்த நிலையில் வைத்திருங்கள்",
  "Preferred language": "விருப்பமான மொழி",
  "Profile updated.": "சுயவிவரம் புதுப்பிக்கப்பட்டது.",
  "Ready to check for updates.": "புதுப்பிப்புகளைச் சரிபார்க்கத் தயார்.",
  "SOFTWARE UPDATES": "மென்பொருள் புதுப்பிப்புகள்",
  "Save your work before restarting. Back up your database and install the downloaded update now?": "மறுதொடக்கம் செய்வதற்கு முன் உங்கள் பணியைச் சேமிக்கவும். இப்போது உங்கள் தரவுத்தளத்தைக் காப்புப்பிரதி எடுத்து பதிவிறக்கிய புதுப்பிப்பை நிறுவவா?",
  "Update failed. Please try again.": "புதுப்பிப்பு தோல்வியடைந்தது. மீண்டும் முயற்சிக்கவும்.",
  "Updates are optional. Your offline records stay on this computer. A backup is created before installation.": "புதுப்பிப்புகள் விருப்பத்திற்குரியவை. உங்கள் இணைப்பில்லாப் பதிவுகள் இந்தக் கணினியிலேயே இருக்கும். நிறுவலுக்கு முன் ஒரு காப்புப்பிரதி உருவாக்கப்படும்.",
  "Cannot check updates. Check your connection and try again.": "புதுப்பிப்புகளைச் சரிபார்க்க முடியவில்லை. உங்கள் இணைப்பைச் சரிபார்த்து மீண்டும் முயற்சிக்கவும்.",
  "Update failed. Check your connection or contact your administrator.": "புதுப்பிப்பு தோல்வியடைந்தது. உங்கள் இணைப்பைச் சரிபார்க்கவும் அல்லது உங்கள் நிர்வாகியைத் தொடர்புகொள்ளவும்.",
  "Updates are not configured in this build.": "இந்தப் பதிப்பில் புதுப்பிப்புகள் அமைக்கப்படவில்லை.",
  "Check for an available update first.": "முதலில் கிடைக்கும் புதுப்பிப்பைச் சரிபார்க்கவும்.",
  "Download an update first.": "முதலில் ஒரு புதுப்பிப்பைப் பதிவிறக்கவும்.",
  "An update operation is already running.": "ஒரு புதுப்பிப்புச் செயல்பாடு ஏற்கனவே இயங்குகிறது.",
  "Institute name is required.": "நிறுவனத்தின் பெயர் தேவை.",
};

export const ta: Readonly<Record<string, string>> = Object.freeze(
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
