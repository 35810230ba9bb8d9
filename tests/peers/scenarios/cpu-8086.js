'use strict';
// KOVA on an 8086 refuses and leaves the machine as it was.
module.exports = require('../lib/old-cpu')('8086');
