// The currency proposed for each region when a record has none. Regions whose currency is not
// in the digits table (VED, XXX) keep their entry but get no proposal.
const SHARED: ReadonlyArray<readonly [string, string]> = [
  ['EUR', 'AD AT AX BE BG BL CY DE EA EE ES EU FI FR GF GP GR HR IC IE IT LT LU LV MC ME MF MQ MT NL PM PT RE SI SK SM TF VA XK YT'],
  ['USD', 'AS BQ DG EC FM GU IO MH MP PR PW SV TC TL UM US VG VI'],
  ['AUD', 'AU CC CX HM KI NF NR TV'],
  ['XCD', 'AG AI DM GD KN LC MS VC'],
  ['XOF', 'BF BJ CI GW ML NE SN TG'],
  ['GBP', 'GB GG GS IM JE TA'],
  ['XAF', 'CF CG CM GA GQ TD'],
  ['NZD', 'CK NU NZ PN TK'],
  ['DKK', 'DK FO GL'],
  ['NOK', 'BV NO SJ'],
  ['XPF', 'NC PF WF'],
  ['CHF', 'CH LI'],
  ['ILS', 'IL PS'],
  ['MAD', 'EH MA'],
  ['SHP', 'AC SH'],
  ['XCG', 'CW SX'],
  ['XXX', 'AQ CP'],
  ['ZAR', 'LS ZA'],
];

const SINGLE =
  'AE:AED AF:AFN AL:ALL AM:AMD AO:AOA AR:ARS AW:AWG AZ:AZN BA:BAM BB:BBD BD:BDT BH:BHD ' +
  'BI:BIF BM:BMD BN:BND BO:BOB BR:BRL BS:BSD BT:BTN BW:BWP BY:BYN BZ:BZD CA:CAD CD:CDF ' +
  'CL:CLP CN:CNY CO:COP CR:CRC CU:CUP CV:CVE CZ:CZK DJ:DJF DO:DOP DZ:DZD EG:EGP ER:ERN ' +
  'ET:ETB FJ:FJD FK:FKP GE:GEL GH:GHS GI:GIP GM:GMD GN:GNF GT:GTQ GY:GYD HK:HKD HN:HNL ' +
  'HT:HTG HU:HUF ID:IDR IN:INR IQ:IQD IR:IRR IS:ISK JM:JMD JO:JOD JP:JPY KE:KES KG:KGS ' +
  'KH:KHR KM:KMF KP:KPW KR:KRW KW:KWD KY:KYD KZ:KZT LA:LAK LB:LBP LK:LKR LR:LRD LY:LYD ' +
  'MD:MDL MG:MGA MK:MKD MM:MMK MN:MNT MO:MOP MR:MRU MU:MUR MV:MVR MW:MWK MX:MXN MY:MYR ' +
  'MZ:MZN NA:NAD NG:NGN NI:NIO NP:NPR OM:OMR PA:PAB PE:PEN PG:PGK PH:PHP PK:PKR PL:PLN ' +
  'PY:PYG QA:QAR RO:RON RS:RSD RU:RUB RW:RWF SA:SAR SB:SBD SC:SCR SD:SDG SE:SEK SG:SGD ' +
  'SL:SLE SO:SOS SR:SRD SS:SSP ST:STN SY:SYP SZ:SZL TH:THB TJ:TJS TM:TMT TN:TND TO:TOP ' +
  'TR:TRY TT:TTD TW:TWD TZ:TZS UA:UAH UG:UGX UY:UYU UZ:UZS VE:VED VN:VND VU:VUV WS:WST ' +
  'YE:YER ZM:ZMW ZW:ZWG';

function build(): ReadonlyMap<string, string> {
  const map = new Map<string, string>();
  for (const [currency, regions] of SHARED) {
    for (const region of regions.split(' ')) map.set(region, currency);
  }
  for (const pair of SINGLE.split(' ')) {
    const [region, currency] = pair.split(':');
    map.set(region, currency);
  }
  return map;
}

/** Region code (upper case) → ISO 4217 code; 257 entries. */
export const REGION_CURRENCY: ReadonlyMap<string, string> = build();
