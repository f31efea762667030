// The Persian calendar of the date kit ends with 9377 AP, whose year ends on 20 March 9999; the
// rest of 9999 is 9378 AP. A day past that end would be shown clamped into 9377, a year early, in
// every box and label that reads it. The kit's year count is raised by one, so every day of
// years 1-9999 (the days a stored date can hold) has its Persian date.
import { PersianCalendar } from '@internationalized/date';

// The last Persian year a box can show: it holds 31 December 9999.
const kLastPersianYear = 9378;

PersianCalendar.prototype.getYearsInEra = () => kLastPersianYear;
