// The preview's languages registered in idle periods: a slice at a time,
// rescheduled until all are in, and nothing scheduled once they are.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { highlighter, languagesRegistered, registerLanguagesWhenIdle } from '../../static/src/highlighter.js';
import { LANGUAGES } from '../../static/src/highlight-languages.js';

test('idle registration goes on slice by slice until every language is registered', () => {
  const scheduled = [];
  const schedule = (step) => scheduled.push(step);
  registerLanguagesWhenIdle(schedule);
  assert.equal(scheduled.length, 1, 'nothing runs before the first idle period');
  assert.equal(languagesRegistered(), 0);

  // Idle periods with no time left still register one language each.
  scheduled.shift()({ timeRemaining: () => 0 });
  assert.equal(languagesRegistered(), 1);
  assert.equal(scheduled.length, 1);
  while (scheduled.length > 0) scheduled.shift()({ timeRemaining: () => 50 });
  assert.equal(languagesRegistered(), LANGUAGES.length);

  registerLanguagesWhenIdle(schedule);
  assert.equal(scheduled.length, 0, 'all registered: nothing more to do');
  assert.equal(highlighter().listLanguages().length, LANGUAGES.length);
});
