'use strict';
// KOVA on an 80286 refuses and leaves the machine as it was.
module.exports = require('../lib/old-cpu')('286');
